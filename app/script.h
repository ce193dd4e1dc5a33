// Scripted runs: one command a line, one JSON line per query (see `tonvika --help`).
//
//   wait MS | until PATH PROP VALUE | timeout MS
//   down PATH | up PATH | tap PATH | down-at X Y | up-at X Y | move X Y
//   key-down CODE [CHAR] | key-up CODE | type TEXT | rotate upright|upside-down|left|right
//   dump [PATH] | state | store | sounds | browser | webview | requests
//   screenshot FILE.png | quit
#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "app/root.h"
#include "runtime/runtime.h"

namespace tonvika {

// What a script drives: the app on its runtime, and the parts that only the backend knows.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  virtual rt::Runtime& runtime() = 0;
  virtual Root& root() = 0;
  // Runs the app for ms milliseconds of its clock.
  virtual void run(double ms) = 0;
  // The user turns the device.
  virtual void rotate(rt::Orientation to) = 0;
  // Addresses handed to the browser, in order.
  virtual nlohmann::json browser() const = 0;
  // Requests issued, in order: method, url, body.
  virtual nlohmann::json requests() const = 0;
  // Draws the screen as it is now into a PNG file; false when that failed or this run draws
  // nothing.
  virtual bool screenshot(const std::string& file) = 0;
};

class ScriptRunner {
 public:
  static constexpr double kDefaultTimeoutMs = 5000;

  ScriptRunner(ScriptHost& host, std::ostream& out) : host_(host), out_(out) {}

  // Runs the commands in order until the end, `quit` or the first failing command. Returns 0,
  // or 2 with `error` set to a one-line message that names the line.
  int run(std::istream& script, std::string& error);

 private:
  // Throws std::runtime_error with the reason when the command fails; false for `quit`.
  bool execute(const std::string& line);
  rt::DisplayObject& element(const std::string& path);
  void until(const std::string& path, const std::string& property, const std::string& value);
  void touch(const std::string& command, const std::string& path);
  void screenshot(const std::string& file);
  nlohmann::json sounds();
  nlohmann::json webView();
  void print(const nlohmann::json& j);

  ScriptHost& host_;
  std::ostream& out_;
  double timeoutMs_ = kDefaultTimeoutMs;
};

// Whether the element's property (as dumpTree shows it) equals the script's text: numbers as
// numbers, flags as true/false, texts as they stand.
bool propertyEquals(const nlohmann::json& value, const std::string& expected);

}  // namespace tonvika
