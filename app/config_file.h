// The configuration file, which names the content server of an installed app without a
// rebuild: $XDG_CONFIG_HOME/tonvika/tonvika.conf (else ~/.config/tonvika/tonvika.conf), then
// /etc/tonvika/tonvika.conf; the first that exists is read. One "name = value" a line, # starts
// a comment; its one setting is "server", an http:// or https:// address.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tonvika {

// The files looked for, in order. Either argument may be null.
std::vector<std::string> configFilePaths(const char* xdgConfigHome, const char* home);

// Reads a file's text; sets server (ending in "/") when it names one. Returns a message
// ("line N: ...") for a line that is no setting or an address that is not a web address.
std::optional<std::string> readConfig(std::istream& text, std::string& server);

// The server named by the first of paths that exists, or an empty text for the build's own.
// With no file, or a file that cannot be read or is broken, writes one line to err that says
// so and which server the app uses (buildServer).
std::string configuredServer(const std::vector<std::string>& paths, const std::string& buildServer,
                             std::ostream& err);

}  // namespace tonvika
