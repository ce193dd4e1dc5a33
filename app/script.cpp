#include "app/script.h"

#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "app/state_json.h"
#include "runtime/inspect.h"

namespace tonvika {
namespace {

using nlohmann::json;

// The first word of `text` and what follows it (one separating blank taken off).
std::pair<std::string, std::string> splitWord(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {"", ""};
  std::size_t end = text.find_first_of(" \t", start);
  if (end == std::string::npos) return {text.substr(start), ""};
  return {text.substr(start, end - start), text.substr(end + 1)};
}

double number(const std::string& word, const char* what) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(word, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != word.size() || !std::isfinite(value))
    throw std::runtime_error(std::string("expected a number for ") + what + ", got \"" + word + "\"");
  return value;
}

// The numbers of a command, exactly `count` of them.
std::vector<double> numbers(const std::string& rest, std::size_t count, const char* what) {
  std::istringstream words(rest);
  std::vector<double> out;
  std::string word;
  while (words >> word) out.push_back(number(word, what));
  if (out.size() != count) throw std::runtime_error("expected " + std::to_string(count) + " numbers");
  return out;
}

std::uint32_t firstCodePoint(const std::string& utf8) {
  if (utf8.empty()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  unsigned char lead = byte(0);
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  if (utf8.size() < static_cast<std::size_t>(extra) + 1) throw std::runtime_error("bad character");
  std::uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (byte(i) & 0x3F);
  return cp;
}

rt::Orientation orientationNamed(const std::string& name) {
  if (name == "upright") return rt::Orientation::Upright;
  if (name == "upside-down") return rt::Orientation::UpsideDown;
  if (name == "left") return rt::Orientation::RotatedLeft;
  if (name == "right") return rt::Orientation::RotatedRight;
  throw std::runtime_error("unknown orientation \"" + name + "\" (upright, upside-down, left, right)");
}

std::string trimmed(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return "";
  std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

}  // namespace

bool propertyEquals(const json& value, const std::string& expected) {
  if (value.is_boolean()) return expected == (value.get<bool>() ? "true" : "false");
  if (value.is_number()) {
    try {
      std::size_t used = 0;
      double want = std::stod(expected, &used);
      return used == expected.size() && std::abs(value.get<double>() - want) < 1e-6;
    } catch (const std::exception&) {
      return false;
    }
  }
  if (value.is_string()) return value.get<std::string>() == expected;
  return value.dump() == expected;
}

int ScriptRunner::run(std::istream& script, std::string& error) {
  std::string line;
  int number = 0;
  while (std::getline(script, line)) {
    ++number;
    std::string command = trimmed(line);
    if (command.empty() || command[0] == '#') continue;
    try {
      if (!execute(command)) return 0;
    } catch (const std::exception& e) {
      error = "line " + std::to_string(number) + ": " + command + ": " + e.what();
      return 2;
    }
  }
  return 0;
}

bool ScriptRunner::execute(const std::string& line) {
  auto [command, rest] = splitWord(line);
  rt::Stage& stage = host_.runtime().stage();
  if (command == "wait") {
    host_.run(numbers(rest, 1, "MS")[0]);
  } else if (command == "timeout") {
    timeoutMs_ = numbers(rest, 1, "MS")[0];
  } else if (command == "until") {
    auto [path, afterPath] = splitWord(rest);
    auto [property, value] = splitWord(afterPath);
    if (property.empty()) throw std::runtime_error("expected PATH PROP VALUE");
    until(path, property, value);
  } else if (command == "down" || command == "up" || command == "tap") {
    touch(command, trimmed(rest));
  } else if (command == "down-at" || command == "up-at" || command == "move") {
    auto xy = numbers(rest, 2, "X Y");
    rt::Point p{xy[0], xy[1]};
    if (command == "down-at") stage.touchDown(p);
    else if (command == "up-at") stage.touchUp(p);
    else stage.touchMove(p);
  } else if (command == "key-down" || command == "key-up") {
    auto [code, character] = splitWord(rest);
    rt::KeyEvent key;
    key.keyCode = static_cast<int>(number(code, "CODE"));
    key.charCode = firstCodePoint(trimmed(character));
    if (command == "key-down") stage.keyDown(key);
    else stage.keyUp(key);
  } else if (command == "type") {
    stage.textInput(rest);
  } else if (command == "rotate") {
    host_.rotate(orientationNamed(trimmed(rest)));
  } else if (command == "dump") {
    std::string path = trimmed(rest);
    print(rt::dumpTree(path.empty() ? static_cast<rt::DisplayObject&>(stage) : element(path)));
  } else if (command == "state") {
    print(stateJson(host_.root().state()));
  } else if (command == "store") {
    print(storeJson(host_.root().store()));
  } else if (command == "sounds") {
    print(sounds());
  } else if (command == "browser") {
    print(host_.browser());
  } else if (command == "webview") {
    print(webView());
  } else if (command == "requests") {
    print(host_.requests());
  } else if (command == "screenshot") {
    screenshot(trimmed(rest));
  } else if (command == "quit") {
    return false;
  } else {
    throw std::runtime_error("unknown command");
  }
  return true;
}

rt::DisplayObject& ScriptRunner::element(const std::string& path) {
  if (path.empty()) throw std::runtime_error("expected an element path");
  rt::DisplayObject* found = rt::findPath(host_.runtime().stage(), path);
  if (!found) throw std::runtime_error("unknown element " + path);
  return *found;
}

// Polls between short runs of the app; an element that is not there yet may still come.
void ScriptRunner::until(const std::string& path, const std::string& property, const std::string& value) {
  const double started = host_.runtime().now();
  std::string last = "not found";
  while (true) {
    if (rt::DisplayObject* found = rt::findPath(host_.runtime().stage(), path)) {
      json dump = rt::dumpTree(*found);
      if (!dump.contains(property)) throw std::runtime_error("unknown property " + property);
      if (propertyEquals(dump[property], value)) return;
      last = "is " + dump[property].dump();
    }
    if (host_.runtime().now() - started >= timeoutMs_)
      throw std::runtime_error("timed out after " + std::to_string(static_cast<long>(timeoutMs_)) + " ms: " +
                               path + " " + last);
    host_.run(10);
  }
}

void ScriptRunner::touch(const std::string& command, const std::string& path) {
  rt::Point p = rt::centreOnStage(element(path));
  rt::Stage& stage = host_.runtime().stage();
  if (command != "up") stage.touchDown(p);
  if (command != "down") stage.touchUp(p);
}

void ScriptRunner::screenshot(const std::string& file) {
  if (file.empty()) throw std::runtime_error("expected a file name");
  if (!host_.screenshot(file)) throw std::runtime_error("could not write " + file);
}

json ScriptRunner::sounds() {
  rt::SoundReport report = host_.runtime().audio().sounding();
  json voices = json::array(), channels = json::array();
  for (const auto& v : report.voices) voices.push_back({{"sample", v.sample}, {"positionMs", v.positionMs}});
  for (const auto& c : report.channels)
    channels.push_back({{"channel", c.channel}, {"positionMs", c.positionMs}, {"volume", c.volume}});
  return {{"voices", voices}, {"channels", channels}};
}

json ScriptRunner::webView() {
  rt::WebView& view = host_.runtime().webView();
  rt::Rect r = view.viewport();
  return {{"attached", view.attached()},
          {"viewport", {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}},
          {"html", view.html()}};
}

void ScriptRunner::print(const json& j) { out_ << j.dump() << '\n' << std::flush; }

}  // namespace tonvika
