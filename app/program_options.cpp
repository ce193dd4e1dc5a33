#include "app/program_options.h"

#include "app/script.h"
#include "runtime/device/device.h"

namespace tonvika {

std::string defaultDataDir(const char* xdgDataHome, const char* home) {
  if (xdgDataHome && *xdgDataHome) return std::string(xdgDataHome) + "/tonvika";
  if (home && *home) return std::string(home) + "/.local/share/tonvika";
  return "tonvika-data";
}

std::optional<std::string> takeProgramOptions(std::vector<std::string>& args, ProgramOptions& options) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      options.help = true;
      continue;
    }
    if (a != "--data-dir" && a != "--script" && a != "--server" && a != "--embed") {
      rest.push_back(a);
      continue;
    }
    if (i + 1 == args.size() || args[i + 1].empty()) return a + " needs a value";
    std::string value = args[++i];
    if (a == "--data-dir") {
      options.dataDir = value;
    } else if (a == "--script") {
      options.scripted = true;
      options.script = value;
    } else {
      if (!rt::isWebAddress(value)) return a + " wants an http:// or https:// address, not \"" + value + "\"";
      if (value.back() != '/') value += '/';
      (a == "--server" ? options.server : options.embed) = value;
    }
  }
  args = std::move(rest);
  return std::nullopt;
}

std::string usage() {
  return R"(Usage: tonvika [OPTIONS]

Tonvika for singing lessons: held upright a content browser, turned sideways a piano.
On the desktop the window is the phone's screen; Ctrl+R turns it (and Ctrl+Shift+R the other
way), F12 saves a screenshot.

Options:
  --screen WxH       the phone's screen held upright, in pixels (default 1080x1920)
  --zoom Z           window pixels per screen pixel (default: fit the desktop)
  --screenshots DIR  where F12 saves screenshots (default: the current folder)
  --data-dir DIR     where the app keeps its store (default: $XDG_DATA_HOME/tonvika,
                     else ~/.local/share/tonvika)
  --server URL       the content server's base address (default: the build's)
  --embed URL        the embedded video player's base address, to which a video's id is
                     appended (default: the build's)
  --script FILE      run with no window and real time, one command a line from FILE
                     (- for standard input), one JSON line per query; exit status 0, or 2
                     with a message at the first command that fails
  --help             this text

Script commands:
)" + ScriptRunner::commandHelp() + R"(A PATH is element names joined by "/" (check_server_label, piano_mc/C4); lines starting
with # are comments.
)";
}

}  // namespace tonvika
