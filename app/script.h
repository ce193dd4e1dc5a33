// Scripted runs: one command a line, one JSON line per query. `tonvika --help` lists the
// commands (ScriptRunner::commandHelp).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/audio/wav_file.h"
#include "runtime/runtime.h"

#include "app/root.h"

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
  // Someone sings `sound` into the microphone from now on, in real time of the app's clock;
  // null: the singing stops.
  virtual void sing(const rt::MonoSound* sound) = 0;
  // The microphone is plugged in again (true) or unplugged (false).
  virtual void plugMicrophone(bool in) = 0;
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

  // Every command with its arguments and what it does, one a line, as --help shows them.
  static std::string commandHelp();

 private:
  struct Command {
    const char* name;
    const char* arguments;  // "" for none
    const char* help;       // a line break continues it on the next line
    void (*run)(ScriptRunner& runner, const std::string& rest);
  };
  static const std::vector<Command>& commands();

  // Throws std::runtime_error with the reason when the command fails.
  void execute(const std::string& line);
  rt::Stage& stage();
  rt::DisplayObject& element(const std::string& path);
  rt::Point centreOf(const std::string& path);
  void tap(const std::string& path);
  void drag(const std::string& rest);
  void wheel(const std::string& rest);
  void midi(const std::string& rest);
  void microphone(const std::string& what);
  void until(const std::string& rest);
  void dump(const std::string& path);
  void screenshot(const std::string& file);
  nlohmann::json sounds();
  nlohmann::json webView();
  void print(const nlohmann::json& j);

  ScriptHost& host_;
  std::ostream& out_;
  double timeoutMs_ = kDefaultTimeoutMs;
  bool quit_ = false;
};

// Whether the element's property (as dumpTree shows it) equals the script's text: numbers as
// numbers, flags as true/false, texts as they stand.
bool propertyEquals(const nlohmann::json& value, const std::string& expected);

}  // namespace tonvika
