// The command line of the tonvika program (the desktop's own options, --screen, --zoom and
// --screenshots, are read by the desktop backend).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tonvika {

struct ProgramOptions {
  std::string dataDir;  // where LocalStore lives
  bool scripted = false;
  std::string script;   // a file, or "-" for standard input
  std::string server;   // another content server, ending in "/"; empty: the build's
  std::string embed;    // another embedded player's base address, ending in "/"; empty: the build's
  bool help = false;
};

// The user's data folder for the app: $XDG_DATA_HOME/tonvika, else ~/.local/share/tonvika,
// else ./tonvika-data. Either argument may be null.
std::string defaultDataDir(const char* xdgDataHome, const char* home);

// Takes the program's own options out of args and leaves the others; returns a one-line
// message for a malformed one.
std::optional<std::string> takeProgramOptions(std::vector<std::string>& args, ProgramOptions& options);

std::string usage();

}  // namespace tonvika
