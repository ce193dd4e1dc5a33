// The command line of the tonvika program: the app's options and the desktop window's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/sdl/desktop.h"

namespace tonvika {

struct ProgramOptions {
  std::string dataDir;  // where LocalStore lives
  // a scripted run's commands: a file, or "-" for standard input; empty: the window
  std::string script;
  std::string server;  // another content server, ending in "/"; empty: the configuration file's
  std::string embed;   // another embedded player's base address, ending in "/"; empty: the build's
  bool help = false;
  bool version = false;             // --version: print the program's version and exit
  rt::sdl::DesktopOptions desktop;  // --screen, --zoom, --screenshots
};

// The user's data folder for the app: $XDG_DATA_HOME/tonvika, else ~/.local/share/tonvika,
// else ./tonvika-data. Either argument may be null.
std::string defaultDataDir(const char* xdgDataHome, const char* home);

// Reads the command line (without the program's name) into options; returns a one-line
// message for a malformed, missing or unknown one.
std::optional<std::string> readProgramOptions(const std::vector<std::string>& args,
                                              ProgramOptions& options);

// The --help text: the options, then the script commands.
std::string usage();

// The --version text: "tonvika VERSION" and a line break.
std::string versionText();

}  // namespace tonvika
