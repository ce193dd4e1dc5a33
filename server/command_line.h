// The command line of tonvika-server.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/content_server.h"

namespace tonvika::server {

// Reads the command line (without the program name) over defaults. Returns nothing and sets
// error (one line) on a bad option; sets help when -h or --help was given.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error,
                                    bool& help, const Options& defaults = Options());

// The --help text, with the defaults it names.
std::string usage(const Options& defaults = Options());

}  // namespace tonvika::server
