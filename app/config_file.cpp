/*
 * Works out which content server an installed app uses, from the first configuration file that
 * exists. configFilePaths lists the candidates; configuredServer picks one and hands its stream to
 * readConfig, which parses it line by line. An empty result means that no server was obtained, and
 * main then leaves its settings as they are.
 */
#include "app/config_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>

#include "runtime/device/device.h"

namespace tonvika {
namespace {

// The carriage return is in the set because getline leaves it on lines ending in CR LF. The npos
// test comes first since substr would throw for a blank text. For " a b " first is 1 and the last
// match 3, so 3 characters are kept.
std::string trimmed(const std::string& text) {
  const char* space = " \t\r";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string joined(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& path : paths) out += (out.empty() ? "" : ", ") + path;
  return out;
}

}  // namespace

std::vector<std::string> configFilePaths(const char* xdgConfigHome, const char* home) {
  std::vector<std::string> paths;
  // A non-empty xdgConfigHome rules out the path under home, even when no file lies there.
  if (xdgConfigHome && *xdgConfigHome)
    paths.push_back(std::string(xdgConfigHome) + "/tonvika/tonvika.conf");
  else if (home && *home)
    paths.push_back(std::string(home) + "/.config/tonvika/tonvika.conf");
  paths.push_back("/etc/tonvika/tonvika.conf");
  return paths;
}

std::optional<std::string> readConfig(std::istream& text, std::string& server) {
  std::string line, found;
  for (int number = 1; std::getline(text, line); ++number) {
    std::string setting = trimmed(line);
    if (setting.empty() || setting[0] == '#') continue;
    std::string where = "line " + std::to_string(number) + ": ";
    // Splits at the first "=", so a value may itself contain more of them.
    std::size_t equals = setting.find('=');
    if (equals == std::string::npos) return where + "\"name = value\" expected";
    std::string name = trimmed(setting.substr(0, equals));
    std::string value = trimmed(setting.substr(equals + 1));
    if (name != "server") return where + "unknown setting \"" + name + "\"";
    if (!rt::isWebAddress(value))
      return where + "\"server\" wants an http:// or https:// address, not \"" + value + "\"";
    // A later "server" line replaces an earlier one.
    found = value.back() == '/' ? value : value + "/";
  }
  // The loop ends both at the end of the text and on a read error; bad() tells them apart. server
  // is assigned only after this, so a failure leaves it untouched.
  if (text.bad()) return std::string("cannot be read");
  server = found;
  return std::nullopt;
}

std::string configuredServer(const std::vector<std::string>& paths, const std::string& buildServer,
                             std::ostream& err) {
  const std::string fallback = "; the content server is the build's " + buildServer + "\n";
  for (const std::string& path : paths) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    // The first existing path decides: an unusable one ends the search instead of passing on to
    // the next.
    if (!std::filesystem::is_regular_file(path, ec)) {
      err << "tonvika: cannot read " << path << ": not a file" << fallback;
      return std::string();
    }
    std::ifstream file(path);
    if (!file) {
      err << "tonvika: cannot read " << path << ": " << std::strerror(errno) << fallback;
      return std::string();
    }
    std::string server;
    if (auto broken = readConfig(file, server)) {
      err << "tonvika: " << path << " " << *broken << fallback;
      return std::string();
    }
    return server;
  }
  err << "tonvika: no configuration file (" << joined(paths) << ")" << fallback;
  return std::string();
}

}  // namespace tonvika
