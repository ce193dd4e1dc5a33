/*
 * Drives the app from a text script. run reads the lines in order, execute looks the first word up
 * in the command table, and the handler found there parses the rest and acts on the host or its
 * runtime. Bad input and failed actions are thrown as exceptions; run turns the first one into a
 * message that names the line, and stops. Queries build JSON and leave through print. Two values
 * carry over from one command to the next: the timeout, which a later until reads, and the quit
 * flag, which ends the loop.
 */
#include "app/script.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "runtime/display/inspect.h"

#include "app/store_json.h"

namespace tonvika {
namespace {

using nlohmann::json;

// Texts from the server or typed into a field may hold invalid UTF-8: they print with U+FFFD
// in its place rather than end the run.
std::string jsonText(const json& j) {
  // The indent of -1 keeps the dump on one line, and line breaks inside texts come out escaped, so
  // a query's answer can be read line by line.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The first word of `text` and what follows it (one separating blank taken off).
std::pair<std::string, std::string> splitWord(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {"", ""};
  std::size_t end = text.find_first_of(" \t", start);
  if (end == std::string::npos) return {text.substr(start), ""};
  // Just one blank is dropped, so further ones belong to the rest: "type  hi" with two blanks
  // gives "type" and " hi", and the field receives the leading blank.
  return {text.substr(start, end - start), text.substr(end + 1)};
}

// The \r is in the set because getline leaves it on lines that end in CRLF; it would otherwise
// stick to the last argument.
std::string trimmed(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return "";
  std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

// Reads the whole word as one finite number or throws; `what` only names the argument in the
// message.
double number(const std::string& word, const char* what) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(word, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // stod stops at the first character it cannot use: "12px" gives used = 2 of 4 and is refused. It
  // also accepts "inf" and "nan", hence isfinite. The test for 0 is needed for an empty word,
  // whose size is 0 too and would pass the comparison.
  if (used == 0 || used != word.size() || !std::isfinite(value))
    throw std::runtime_error(std::string("expected a number for ") + what + ", got \"" + word +
                             "\"");
  return value;
}

// The numbers of a command, exactly `count` of them.
std::vector<double> numbers(const std::string& rest, std::size_t count, const char* what) {
  std::istringstream words(rest);
  std::vector<double> out;
  std::string word;
  while (words >> word) out.push_back(number(word, what));
  // Callers index the result without looking at its size, so a wrong count has to throw here.
  if (out.size() != count)
    throw std::runtime_error("expected " + std::to_string(count) + " numbers");
  return out;
}

// Decodes the first UTF-8 character; an empty text gives 0. For é, the bytes C3 A9: the lead
// announces 1 more byte, C3 & 1F leaves 3, and 3 << 6 | 29 makes E9.
std::uint32_t firstCodePoint(const std::string& utf8) {
  if (utf8.empty()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  unsigned char lead = byte(0);
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  // The loop below indexes the following bytes, so a text cut off inside a character must be
  // refused first.
  if (utf8.size() < static_cast<std::size_t>(extra) + 1) throw std::runtime_error("bad character");
  std::uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (byte(i) & 0x3F);
  return cp;
}

rt::Point point(const std::string& rest) {
  std::vector<double> xy = numbers(rest, 2, "X Y");
  return {xy[0], xy[1]};
}

// CHAR is optional: without it the trimmed text is empty and charCode becomes 0. CODE is required,
// since number refuses an empty word.
rt::KeyEvent keyEvent(const std::string& rest) {
  auto [code, character] = splitWord(rest);
  rt::KeyEvent key;
  key.keyCode = static_cast<int>(number(code, "CODE"));
  key.charCode = firstCodePoint(trimmed(character));
  return key;
}

// `on|off NOTE [VELOCITY]`: a note of the script's own MIDI keyboard (source 0), as a keyboard
// plugged in would send it; a note-on without a velocity is played at full strength.
rt::MidiEvent midiEvent(const std::string& rest) {
  std::istringstream words(rest);
  std::string onOff;
  words >> onOff;
  if (onOff != "on" && onOff != "off") throw std::runtime_error("expected on or off");
  std::vector<double> values;
  for (std::string word; words >> word;) values.push_back(number(word, "NOTE VELOCITY"));
  // A note-on takes one or two values, a note-off exactly one.
  if (values.empty() || values.size() > (onOff == "on" ? 2u : 1u))
    throw std::runtime_error(onOff == "on" ? "expected NOTE [VELOCITY]" : "expected NOTE");
  const double velocity = values.size() == 2 ? values[1] : 127;
  // This has to come before the casts to a byte below, which would drop fractions and could not
  // hold larger values.
  for (double v : values) {
    if (v < 0 || v > 127 || v != std::floor(v))
      throw std::runtime_error("NOTE and VELOCITY are whole numbers from 0 to 127");
  }
  // 0x90 and 0x80 are MIDI's note-on and note-off on the first channel. "on 60" becomes 90 3C 7F
  // and "off 60" becomes 80 3C 00; the 127 set above for a missing velocity is not sent with a
  // note-off.
  const std::uint8_t message[] = {static_cast<std::uint8_t>(onOff == "on" ? 0x90 : 0x80),
                                  static_cast<std::uint8_t>(values[0]),
                                  static_cast<std::uint8_t>(onOff == "on" ? velocity : 0)};
  return *rt::midiEventOf(0, message, sizeof message);
}

rt::Orientation orientationNamed(const std::string& name) {
  if (name == "upright") return rt::Orientation::Upright;
  if (name == "upside-down") return rt::Orientation::UpsideDown;
  if (name == "left") return rt::Orientation::RotatedLeft;
  if (name == "right") return rt::Orientation::RotatedRight;
  throw std::runtime_error("unknown orientation \"" + name +
                           "\" (upright, upside-down, left, right)");
}

}  // namespace

// The type of the property picks the comparison, not the look of the text: the number 1 equals
// "1.0", the string "1" does not.
bool propertyEquals(const json& value, const std::string& expected) {
  if (value.is_boolean()) return expected == (value.get<bool>() ? "true" : "false");
  if (value.is_number()) {
    try {
      std::size_t used = 0;
      double want = std::stod(expected, &used);
      // The whole text must be a number, so "100px" never matches 100. The small tolerance lets a
      // computed position match its rounded decimal form.
      return used == expected.size() && std::abs(value.get<double>() - want) < 1e-6;
    } catch (const std::exception&) {
      return false;
    }
  }
  if (value.is_string()) return value.get<std::string>() == expected;
  // Null, arrays and objects compare by their compact JSON, without blanks: [1,2] matches, [1, 2]
  // does not.
  return jsonText(value) == expected;
}

int ScriptRunner::run(std::istream& script, std::string& error) {
  std::string line;
  int number = 0;
  // Cleared so that the same runner can take another script after one that ended with quit. The
  // timeout is not reset and carries over.
  quit_ = false;
  while (!quit_ && std::getline(script, line)) {
    // Counted before blank and comment lines are skipped, so the number in a message is the one an
    // editor shows.
    ++number;
    std::string command = trimmed(line);
    // A # starts a comment only as the first character; further on it is part of the arguments.
    if (command.empty() || command[0] == '#') continue;
    try {
      execute(command);
    } catch (const std::exception& e) {
      error = "line " + std::to_string(number) + ": " + command + ": " + e.what();
      return 2;
    }
  }
  return 0;
}

// What --help shows and what runs come from this one table.
const std::vector<ScriptRunner::Command>& ScriptRunner::commands() {
  using R = ScriptRunner;
  using Rest = const std::string&;
  // The handlers capture nothing, so they convert to the plain function pointer in Command;
  // written inside a member function, they may use the runner's private members. The order here is
  // the order of the help. Handlers that leave Rest unnamed ignore whatever follows the command.
  static const std::vector<Command> table = {
      {"wait", "MS", "run the app for MS milliseconds",
       [](R& r, Rest rest) { r.host_.run(numbers(rest, 1, "MS")[0]); }},
      {"until", "PATH PROP VALUE",
       "run until the element's PROP equals VALUE (the rest\n"
       "of the line; numbers compare as numbers, visible as\n"
       "true/false); fails after the timeout",
       [](R& r, Rest rest) { r.until(rest); }},
      {"timeout", "MS", "how long each later until may wait (default 5000)",
       [](R& r, Rest rest) { r.timeoutMs_ = numbers(rest, 1, "MS")[0]; }},
      {"down", "PATH",
       "a finger down at the element's centre, on whatever is\n"
       "on top there",
       [](R& r, Rest rest) { r.stage().touchDown(r.centreOf(rest)); }},
      {"up", "PATH", "the finger lifted at the element's centre",
       [](R& r, Rest rest) { r.stage().touchUp(r.centreOf(rest)); }},
      {"tap", "PATH", "down and up at the element's centre", [](R& r, Rest rest) { r.tap(rest); }},
      {"down-at", "X Y", "a finger down at screen pixels",
       [](R& r, Rest rest) { r.stage().touchDown(point(rest)); }},
      {"move", "X Y", "the held finger moved to screen pixels",
       [](R& r, Rest rest) { r.stage().touchMove(point(rest)); }},
      {"up-at", "X Y", "the finger lifted at screen pixels",
       [](R& r, Rest rest) { r.stage().touchUp(point(rest)); }},
      {"drag", "PATH DX DY MS",
       "a finger down at the element's centre, moved by DX, DY\n"
       "over MS milliseconds in frame-sized steps with the app\n"
       "running between them, then up (a scroll or fling)",
       [](R& r, Rest rest) { r.drag(rest); }},
      {"wheel", "X Y LINES",
       "the mouse wheel at screen pixels, in lines (positive:\n"
       "towards the user)",
       [](R& r, Rest rest) { r.wheel(rest); }},
      {"key-down", "CODE [CHAR]",
       "a key pressed; CODE is the app's key code (71 for G),\n"
       "CHAR the character it types",
       [](R& r, Rest rest) { r.stage().keyDown(keyEvent(rest)); }},
      {"key-up", "CODE [CHAR]", "the key released",
       [](R& r, Rest rest) { r.stage().keyUp(keyEvent(rest)); }},
      {"midi", "on|off NOTE [VELOCITY]",
       "a MIDI keyboard's note (60 is middle C, C3) pressed at\n"
       "VELOCITY (1 to 127, default 127) or released",
       [](R& r, Rest rest) { r.midi(rest); }},
      {"type", "TEXT", "text typed into the focused field",
       [](R& r, Rest rest) { r.stage().textInput(rest); }},
      {"rotate", "upright|upside-down|left|right", "the user turns the device",
       [](R& r, Rest rest) { r.host_.rotate(orientationNamed(trimmed(rest))); }},
      {"mic", "FILE.wav|off|unplug|plug",
       "someone sings the WAV into the microphone from now on,\n"
       "in real time (what the app captures while it listens);\n"
       "off: the singing stops; unplug, plug: the microphone\n"
       "goes away, comes back",
       [](R& r, Rest rest) { r.microphone(trimmed(rest)); }},
      {"dump", "[PATH]",
       "the element (default: the screen) and its subtree as\n"
       "JSON: name, x, y, globalX, globalY, width, height,\n"
       "visible, onStage, alpha, glow (true where it carries a\n"
       "glow), frame, text, fills (a shape's filled boxes and\n"
       "their colours), children",
       [](R& r, Rest rest) { r.dump(trimmed(rest)); }},
      {"state", "", "AppState as JSON", [](R& r, Rest) { r.print(json(r.host_.root().state())); }},
      {"store", "", "LocalStore as JSON",
       [](R& r, Rest) { r.print(storeJson(r.host_.root().store())); }},
      {"sounds", "", "what sounds now: key voices by sample, audio channels",
       [](R& r, Rest) { r.print(r.sounds()); }},
      {"browser", "", "the addresses handed to the browser",
       [](R& r, Rest) { r.print(r.host_.browser()); }},
      {"webview", "", "the web view: attached, viewport, html",
       [](R& r, Rest) { r.print(r.webView()); }},
      {"requests", "", "the requests issued: method, url, body",
       [](R& r, Rest) { r.print(r.host_.requests()); }},
      {"screenshot", "FILE.png", "the screen as it is now, into a PNG file",
       [](R& r, Rest rest) { r.screenshot(trimmed(rest)); }},
      {"quit", "", "the end of the run", [](R& r, Rest) { r.quit_ = true; }},
  };
  return table;
}

std::string ScriptRunner::commandHelp() {
  constexpr std::size_t kHelpColumn = 33;
  const std::string indent(kHelpColumn, ' ');
  std::string out;
  for (const Command& c : commands()) {
    std::string synopsis = "  " + std::string(c.name) + (*c.arguments ? " " : "") + c.arguments;
    // "  wait MS" has 9 characters and gets 24 blanks, so its help starts in column 33 counted
    // from 0. The synopsis of rotate has 39, so it keeps a line to itself and its help starts on
    // the next one.
    out += synopsis.size() < kHelpColumn
               ? synopsis + std::string(kHelpColumn - synopsis.size(), ' ')
               : synopsis + "\n" + indent;
    for (const char* h = c.help; *h; ++h) out += *h == '\n' ? "\n" + indent : std::string(1, *h);
    out += '\n';
  }
  return out;
}

void ScriptRunner::execute(const std::string& line) {
  auto [name, rest] = splitWord(line);
  const auto& table = commands();
  auto command =
      std::find_if(table.begin(), table.end(), [&](const Command& c) { return name == c.name; });
  if (command == table.end()) throw std::runtime_error("unknown command");
  command->run(*this, rest);
}

rt::Stage& ScriptRunner::stage() { return host_.runtime().stage(); }

// The path is looked up from the stage at each call, so it follows the tree as it is at that
// moment.
rt::DisplayObject& ScriptRunner::element(const std::string& path) {
  if (path.empty()) throw std::runtime_error("expected an element path");
  rt::DisplayObject* found = rt::findPath(stage(), path);
  if (!found) throw std::runtime_error("unknown element " + path);
  return *found;
}

// The whole rest of the line is the path here, while drag and until take only its first word.
rt::Point ScriptRunner::centreOf(const std::string& path) {
  return rt::centreOnStage(element(trimmed(path)));
}

void ScriptRunner::midi(const std::string& rest) {
  rt::MidiInput* input = host_.runtime().midi();
  // Checked before the note is parsed, so a run without MIDI gives this reason even for a
  // malformed command.
  if (!input) throw std::runtime_error("this run hears no MIDI");
  input->receive(midiEvent(rest));
}

void ScriptRunner::tap(const std::string& path) {
  // Worked out once, so the finger lifts where it went down even if the press moves the element.
  // Separate down and up commands each look the centre up anew.
  rt::Point p = centreOf(path);
  stage().touchDown(p);
  stage().touchUp(p);
}

void ScriptRunner::drag(const std::string& rest) {
  auto [path, moves] = splitWord(rest);
  std::vector<double> by = numbers(moves, 3, "DX DY MS");
  if (by[2] < 0) throw std::runtime_error("MS must not be negative");
  // The centre is fixed before the finger goes down. The callback is how time passes during the
  // gesture: it hands the milliseconds on to the host.
  rt::drag(stage(), centreOf(path), {by[0], by[1]}, by[2], [this](double ms) { host_.run(ms); });
}

void ScriptRunner::wheel(const std::string& rest) {
  std::vector<double> args = numbers(rest, 3, "X Y LINES");
  stage().wheel({args[0], args[1]}, args[2]);
}

void ScriptRunner::microphone(const std::string& what) {
  if (what.empty()) throw std::runtime_error("expected a WAV file, off, unplug or plug");
  // The keywords are tested before the text is taken as a file name, so a file called off has to
  // be written ./off.
  if (what == "off") return host_.sing(nullptr);
  if (what == "unplug" || what == "plug") return host_.plugMicrophone(what == "plug");
  std::string whyNot;
  std::optional<rt::MonoSound> sound = rt::readWav(what, whyNot);
  if (!sound) throw std::runtime_error(whyNot);
  // The sound lives only until this function returns, so a host that goes on using it afterwards
  // needs its own copy.
  host_.sing(&*sound);
}

void ScriptRunner::dump(const std::string& path) {
  // An empty path means the stage here; element would refuse it.
  print(rt::dumpTree(path.empty() ? static_cast<rt::DisplayObject&>(stage()) : element(path)));
}

// Polls between short runs of the app; an element that is not there yet may still come.
void ScriptRunner::until(const std::string& rest) {
  auto [path, afterPath] = splitWord(rest);
  // The value is the rest of the line and may contain blanks. It may also be empty, which waits
  // for an empty text.
  auto [property, value] = splitWord(afterPath);
  if (property.empty()) throw std::runtime_error("expected PATH PROP VALUE");
  const double started = host_.runtime().now();
  std::string last = "not found";
  while (true) {
    if (rt::DisplayObject* found = rt::findPath(stage(), path)) {
      json dump = rt::dumpTree(*found);
      // Once the element exists, a property missing from its dump ends the command at once, where
      // a missing element is waited for.
      if (!dump.contains(property)) throw std::runtime_error("unknown property " + property);
      if (propertyEquals(dump[property], value)) return;
      // Kept for the timeout message, which tells the last value seen, or "not found" if the
      // element never appeared.
      last = "is " + jsonText(dump[property]);
    }
    // Tested after the comparison, so a condition that already holds passes even with a timeout of
    // 0.
    if (host_.runtime().now() - started >= timeoutMs_)
      throw std::runtime_error("timed out after " + std::to_string(static_cast<long>(timeoutMs_)) +
                               " ms: " + path + " " + last);
    host_.run(10);
  }
}

void ScriptRunner::screenshot(const std::string& file) {
  if (file.empty()) throw std::runtime_error("expected a file name");
  if (!host_.screenshot(file)) throw std::runtime_error("could not write " + file);
}

json ScriptRunner::sounds() {
  rt::SoundReport report = host_.runtime().audio().sounding();
  // Started as arrays so that silence prints as [] and not as null.
  json voices = json::array(), channels = json::array();
  for (const auto& v : report.voices)
    voices.push_back({{"sample", v.sample}, {"positionMs", v.positionMs}});
  // loop is a pair [from, to] in milliseconds when the shape loops, otherwise null.
  for (const auto& c : report.channels)
    channels.push_back(
        {{"channel", c.channel},
         {"positionMs", c.positionMs},
         {"volume", c.volume},
         {"semitones", c.shape.semitones},
         {"tempo", c.shape.tempo},
         {"loop", c.shape.looped() ? json{c.shape.loopFromMs, c.shape.loopToMs} : json()}});
  return {{"voices", voices}, {"channels", channels}};
}

json ScriptRunner::webView() {
  rt::WebView& view = host_.runtime().webView();
  rt::Rect r = view.viewport();
  return {{"attached", view.attached()},
          {"viewport", {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}},
          {"html", view.html()}};
}

// Flushed at once, so a program reading the output gets an answer while the script is still
// running.
void ScriptRunner::print(const json& j) { out_ << jsonText(j) << '\n' << std::flush; }

}  // namespace tonvika
