/*
 * Defines the window's options on a CLI11 app and runs the parse, turning CLI11's exceptions into
 * a message for the caller. The option callbacks write straight into the caller's DesktopOptions
 * while readCommandLine parses, so addDesktopOptions has to come first and the struct must still
 * be alive then. A value its parser refuses is thrown as a ValidationError from the callback and
 * comes back as the returned string.
 */
#include "runtime/sdl/desktop_command_line.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include <CLI/CLI.hpp>

#include "runtime/device/device.h"

namespace rt::sdl {
namespace {

// "WxH" with both sides positive; nullopt otherwise.
std::optional<std::pair<int, int>> parseScreenSize(const std::string& text) {
  std::size_t x = text.find('x');
  // Both sides must be non-empty here, because all_of accepts an empty string and std::stoi would
  // then throw.
  if (x == std::string::npos || x == 0 || x + 1 == text.size()) return std::nullopt;
  auto digitsOnly = [](const std::string& s) {
    // Five digits at most keep std::stoi within int. A second x fails here too: "10x20x30" splits
    // into "10" and "20x30".
    return std::all_of(s.begin(), s.end(), ::isdigit) && s.size() <= 5;
  };
  std::string w = text.substr(0, x), h = text.substr(x + 1);
  if (!digitsOnly(w) || !digitsOnly(h)) return std::nullopt;
  int width = std::stoi(w), height = std::stoi(h);
  if (width <= 0 || height <= 0) return std::nullopt;
  return std::make_pair(width, height);
}

std::optional<double> parseZoom(const std::string& text) {
  try {
    std::size_t used = 0;
    double zoom = std::stod(text, &used);
    // The used count refuses trailing text such as "0.5x". The range test also refuses "nan",
    // which compares false, and "inf", which std::stod accepts.
    if (used == text.size() && zoom > 0 && zoom <= 8) return zoom;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

void addDesktopOptions(CLI::App& app, DesktopOptions& options) {
  const DesktopOptions defaults;
  // Every value is read as it comes, so a repeated option keeps its last good one and a bad
  // one anywhere is refused.
  app.add_option("--screen")
      ->description("the phone's screen held upright, in pixels (default " +
                    std::to_string(defaults.screenWidth) + "x" +
                    std::to_string(defaults.screenHeight) + ")")
      ->type_name("WxH")
      ->each([&options](const std::string& value) {
        auto size = parseScreenSize(value);
        if (!size)
          throw CLI::ValidationError("wants WIDTHxHEIGHT in pixels, e.g. 1080x1920, not \"" +
                                     value + "\"");
        options.screenWidth = size->first;
        options.screenHeight = size->second;
      });
  app.add_option("--zoom", "window pixels per screen pixel (default: fit the desktop)")
      ->type_name("Z")
      ->each([&options](const std::string& value) {
        auto zoom = parseZoom(value);
        if (!zoom)
          throw CLI::ValidationError("wants a number above 0 and up to 8, e.g. 0.5, not \"" +
                                     value + "\"");
        options.zoom = *zoom;
      });
  app.add_option("--screenshots", options.screenshotDir,
                 "where F12 saves screenshots (default: the current folder)")
      ->type_name("DIR");
}

CLI::Validator webAddress() {
  return CLI::Validator(
      [](std::string& url) {
        // For CLI11 an empty result means the value passes; any other text is the error.
        return isWebAddress(url) ? std::string()
                                 : "wants an http:// or https:// address, not \"" + url + "\"";
      },
      "");
}

std::optional<std::string> readCommandLine(CLI::App& app, const std::vector<std::string>& args,
                                           bool& help) {
  // to name the first unknown argument (CLI11's own message lists them all, last first)
  app.allow_extras();
  try {
    // CallForHelp derives from ParseError, so its handler has to stand first or a request for help
    // would be returned as an error. After help the code still goes on to the leftover check. The
    // flag is not cleared here, so the caller starts it at false.
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));  // CLI11 takes them last first
  } catch (const CLI::CallForHelp&) {
    help = true;
  } catch (const CLI::ParseError& e) {
    return std::string(e.what());
  }
  if (!app.remaining().empty())
    return "unknown option " + app.remaining().front() + " (see --help)";
  return std::nullopt;
}

}  // namespace rt::sdl
