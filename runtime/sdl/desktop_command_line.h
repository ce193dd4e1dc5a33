// The command line of a program that opens the desktop window: the window's own options,
// which each such program offers, and the reading of a command line defined with CLI11.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/sdl/desktop.h"

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace rt::sdl {

// Adds --screen WxH, --zoom Z and --screenshots DIR to app; their values go into options.
// The app's option defaults (how a repeated option counts) apply to them.
void addDesktopOptions(CLI::App& app, DesktopOptions& options);

// A check for an option that wants an http:// or https:// address (see rt::isWebAddress).
CLI::Validator webAddress();

// Reads args (without the program's name) into app's options. Returns a one-line message for
// a malformed value, a missing one or an argument that no option takes; sets help when -h or
// --help was given.
std::optional<std::string> readCommandLine(CLI::App& app, const std::vector<std::string>& args,
                                           bool& help);

}  // namespace rt::sdl
