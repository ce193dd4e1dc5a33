// app/script: the script runner on the headless harness.
// Each command, the queries' JSON lines, and the failures that end a run with status 2.
#include "app/script.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "runtime/audio/pitch_detector.h"
#include "runtime/display/inspect.h"

#include "app/program_options.h"

#include "tests/support/app_fixture.h"

namespace tonvika::testing {
namespace {

using nlohmann::json;

// Runs short command scripts inside the test process and checks the JSON they print, the state
// they leave in the app and the message that ends a failing run. ScriptRun joins the parts: it
// owns the app, wraps it in a HarnessHost and gives that host and a string stream to a
// ScriptRunner. Commands reach the harness through the host's overrides, and answers come back
// through the stream. Waiting goes through run(), which moves the harness's clock on. A ScriptRun
// can take several scripts in turn: the app keeps its state between them, while the printed output
// starts afresh.
class HarnessHost : public ScriptHost {
 public:
  explicit HarnessHost(AppRun& app) : app_(app) {}
  rt::Runtime& runtime() override { return app_.harness.runtime(); }
  Root& root() override { return app_.root; }
  void run(double ms) override { app_.harness.advance(ms); }
  void rotate(rt::Orientation to) override { app_.harness.rotate(to); }
  // A null sound means silence: it stops what is being sung, which is how "mic off" can share one
  // call with "mic FILE".
  void sing(const rt::MonoSound* sound) override {
    if (sound)
      app_.harness.microphone().sing(*sound);
    else
      app_.harness.microphone().stopSinging();
  }
  void plugMicrophone(bool in) override {
    if (in)
      app_.harness.microphone().plugIn();
    else
      app_.harness.microphone().unplug();
  }
  json browser() const override { return app_.harness.device().openedUrls(); }
  // The body is encoded again from the request's fields, so tests look for percent-encoded text in
  // it.
  json requests() const override {
    // Made an array from the start, because a default json value is null and a run without
    // requests has to give [].
    json out = json::array();
    for (const auto& r : app_.harness.http().requests())
      out.push_back({{"method", r.method}, {"url", r.url}, {"body", rt::formEncode(r.fields)}});
    return out;
  }
  // No picture is written here, and the false makes the runner report "could not write shot.png"
  // in the failure table below.
  bool screenshot(const std::string&) override { return false; }

 private:
  // Held by reference, so the AppRun has to outlive this host.
  AppRun& app_;
};

// The order of the members matters: host refers to app, and runner is built from host and out.
// Each is constructed after what it uses and destroyed before it.
struct ScriptRun {
  AppRun app;
  HarnessHost host{app};
  std::ostringstream out;
  ScriptRunner runner{host, out};
  // Handed to the runner to be filled on failure. run() does not clear it, so a test that reuses
  // one ScriptRun and looks at the text clears it first.
  std::string error;

  // Returns the runner's status, 0 or 2 in these tests. The old output is dropped first, so
  // lines() sees the answers of the latest script alone.
  int run(const std::string& script) {
    out.str("");
    std::istringstream in(script);
    return runner.run(in, error);
  }
  // Parses line by line. json::parse throws on a line that is not one whole JSON value, so a stray
  // message in the output fails the test too.
  std::vector<json> lines() const {
    std::vector<json> parsed;
    std::istringstream in(out.str());
    std::string line;
    while (std::getline(in, line)) parsed.push_back(json::parse(line));
    return parsed;
  }
};

TEST(Script, QueriesPrintOneJsonLineEach) {
  ScriptRun s;
  ASSERT_EQ(s.run("# the start\n\nstate\nstore\nrequests\nbrowser\nwebview\nsounds\ndump "
                  "check_server_label\n"),
            0)
      << s.error;
  auto lines = s.lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0]["ref_versao"], "2.3.14");
  EXPECT_EQ(lines[0]["bt_ListasVideos"], true);
  EXPECT_EQ(lines[1], json::object());
  EXPECT_EQ(lines[2][0]["method"], "GET");
  // Looks for the path and query alone, which leaves the server's address out of the test.
  EXPECT_NE(lines[2][0]["url"].get<std::string>().find("request_update.php?so=android"),
            std::string::npos);
  EXPECT_EQ(lines[3], json::array());
  EXPECT_EQ(lines[4]["attached"], false);
  EXPECT_EQ(lines[5]["voices"], json::array());
  EXPECT_EQ(lines[6]["name"], "check_server_label");
  EXPECT_EQ(lines[6]["text"], "Conectando ao Servidor! Aguarde...");
}

// 0xFF cannot occur in UTF-8, and 0xC3 needs a continuation byte where "@" follows. Each of the
// two becomes one U+FFFD. The until cannot match, so the run ends with status 2 on a timeout, and
// the line dumped before it still counts.
TEST(Script, InvalidUtf8PrintsWithReplacementCharacters) {
  ScriptRun s;
  ASSERT_EQ(s.run("tap email_txt\ntype ana\xFF\xC3@exemplo.com\ndump email_txt\n"
                  "until email_txt text nada\n"),
            2);
  auto lines = s.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["text"], "ana\uFFFD\uFFFD@exemplo.com");
  EXPECT_NE(s.error.find("timed out"), std::string::npos) << s.error;
}

TEST(Script, TouchesTypingAndUntilDriveTheApp) {
  ScriptRun s;
  // Surl is percent-encoded in the server's answer; the browser has to be given the decoded
  // address.
  s.app.answerVersion("Sver=1&Surl=https%3A%2F%2Fexemplo.com%2Fnovo");
  // The value of an until is the rest of its line, so the text waited for near the end may hold
  // spaces and brackets.
  ASSERT_EQ(s.run("until bt_check_server_atualizar visible true\n"
                  "tap bt_check_server_atualizar\n"
                  "down bt_check_server_atualizar\nup bt_check_server_atualizar\n"
                  "browser\n"
                  "tap email_txt\n"
                  "type ana@exemplo.com\n"
                  "dump email_txt\n"
                  "tap bt_continuar\n"
                  "until error_txt text [  Enviando! Aguarde...  ]\n"
                  "requests\n"),
            0)
      << s.error;
  auto lines = s.lines();
  ASSERT_EQ(lines.size(), 3u);
  // One address comes from the tap and one from the down and up pair: both ways of pressing the
  // button must act alike.
  EXPECT_EQ(lines[0], json({"https://exemplo.com/novo", "https://exemplo.com/novo"}));
  EXPECT_EQ(lines[1]["text"], "ana@exemplo.com");
  // Request 0 is the version check, so the form's POST is request 1.
  EXPECT_EQ(lines[2][1]["method"], "POST");
  EXPECT_NE(lines[2][1]["body"].get<std::string>().find("mauticform%5Bemail%5D=ana%40exemplo.com"),
            std::string::npos);
}

TEST(Script, PixelTouchesKeysAndRotation) {
  ScriptRun s;
  s.app.toPortrait();
  std::vector<rt::KeyEvent> keys;
  rt::ListenerHandle keyListener =
      s.app.harness.stage().addKeyDown([&](const rt::KeyEvent& e) { keys.push_back(e); });
  ASSERT_EQ(s.run("down-at 10 20\nmove 30 40\nup-at 30 40\nkey-down 71 g\nkey-up 71\nkey-down 16\n"
                  "rotate left\nwait 100\n"),
            0)
      << s.error;
  EXPECT_EQ(s.app.harness.stage().lastTouch().x, 30);
  // Three key commands were a down and the listener hears downs alone: "key-down 71 g" and
  // "key-down 16" arrive, "key-up 71" does not. Without a character the charCode is 0.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].keyCode, 71);
  EXPECT_EQ(keys[0].charCode, static_cast<std::uint32_t>('g'));
  EXPECT_EQ(keys[1].charCode, 0u);
  EXPECT_EQ(s.app.root.step(), Root::Step::LandscapeFace);
  // A second script on the same app, which is still turned to the left from the first.
  ASSERT_EQ(s.run("rotate upright\nuntil vertical_mc visible true\n"), 0) << s.error;
  EXPECT_EQ(s.app.root.step(), Root::Step::PortraitFace);
}

TEST(Script, DragsTurnTheWheelAndShowGlows) {
  ScriptRun s;
  rt::Stage& stage = s.app.harness.stage();
  std::vector<std::string> heard;
  // Writes an event as "ms x,y" with the fractions cut off; expected() below cuts in the same way,
  // so the two can be compared as text.
  auto at = [&](rt::Event& e) {
    return std::to_string(int(s.app.harness.runtime().now())) + " " +
           std::to_string(int(e.stagePos.x)) + "," + std::to_string(int(e.stagePos.y));
  };
  rt::ListenerHandle moves =
      stage.addListener(rt::EventType::TouchMove, [&](rt::Event& e) { heard.push_back(at(e)); });
  rt::ListenerHandle wheel = stage.addListener(rt::EventType::Wheel, [&](rt::Event& e) {
    heard.push_back(at(e) + " wheel " + std::to_string(int(e.wheelLines)));
  });
  rt::Point from = rt::centreOnStage(s.app.harness.get("check_server_label"));
  const int start = int(s.app.harness.runtime().now());
  ASSERT_EQ(s.run("drag check_server_label 30 -60 50\nwheel 540 960 -3\n"), 0) << s.error;
  auto expected = [&](int ms, double x, double y) {
    return std::to_string(start + ms) + " " + std::to_string(int(x)) + "," + std::to_string(int(y));
  };
  // The 50 ms drag makes three moves, each a third of (30, -60), or (10, -20). They fall at 16.7,
  // 33.3 and 50 ms, which cut to 16, 33 and 50. The wheel command takes no time, so it is heard at
  // 50 as well.
  EXPECT_EQ(heard,
            (std::vector<std::string>{
                expected(16, from.x + 10, from.y - 20), expected(33, from.x + 20, from.y - 40),
                expected(50, from.x + 30, from.y - 60), expected(50, 540, 960) + " wheel -3"}));
  EXPECT_FALSE(stage.touchHeld());

  ASSERT_EQ(s.run("dump check_server_label\n"), 0) << s.error;
  EXPECT_EQ(s.lines()[0]["glow"], false);
  s.app.harness.get("check_server_label").setGlow(rt::GlowFilter{});
  ASSERT_EQ(s.run("until check_server_label glow true\n"), 0) << s.error;
}

// The help and the runner read one table: every command the help shows is one the runner knows.
TEST(Script, TheHelpListsTheCommandsTheRunnerKnows) {
  // If the heading were missing, find would give npos and substr would throw, so the test cannot
  // pass on a help text without it.
  std::istringstream help(usage().substr(usage().find("Script commands:\n")));
  std::vector<std::string> listed;
  std::string line;
  std::getline(help, line);
  while (std::getline(help, line) && line.rfind("  ", 0) == 0) {
    // Two spaces of indent start a command and more continue the description above. From "  wait
    // MS" the name runs from index 2 to the space at 6, which gives "wait".
    if (line[2] != ' ') listed.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  // A few names that must be present, so that an empty or wrongly split list cannot pass the loop
  // below.
  for (const char* command :
       {"wait", "until", "tap", "drag", "wheel", "dump", "screenshot", "quit"}) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), command), listed.end()) << command;
  }
  ScriptRun s;
  // The commands run without arguments, so they may fail for want of one; "unknown command" is the
  // one complaint that counts.
  for (const std::string& command : listed) {
    s.error.clear();
    s.run(command + "\n");
    EXPECT_EQ(s.error.find("unknown command"), std::string::npos) << s.error;
  }
}

// Compared as text, "0.000" would differ from "0".
TEST(Script, UntilComparesNumbersAsNumbers) {
  ScriptRun s;
  EXPECT_EQ(s.run("until check_server_mc x 0.000\nuntil check_server_mc width 1080\n"
                  "until check_server_mc onStage true\n"),
            0)
      << s.error;
}

TEST(Script, TheFirstFailingCommandEndsTheRunWithStatusTwo) {
  struct Case {
    const char* script;
    const char* message;
  };
  // A message gives the line, counted from 1, then the command as written, then the reason. Some
  // cases hold just the part that matters, since the test looks for a substring.
  const Case cases[] = {
      {"state\ntap nada_aqui\nstate\n", "line 2: tap nada_aqui: unknown element nada_aqui"},
      {"timeout 300\nuntil tutorial_mc visible true\n",
       "line 2: until tutorial_mc visible true: timed out after 300 ms: tutorial_mc not found"},
      {"until check_server_label text outra coisa\n",
       "timed out after 5000 ms: check_server_label is \"Conectando ao Servidor! Aguarde...\""},
      {"until check_server_label cor azul\n", "unknown property cor"},
      {"dance\n", "line 1: dance: unknown command"},
      {"wait soon\n", "expected a number for MS"},
      {"down-at 10\n", "expected 2 numbers"},
      {"rotate sideways\n", "unknown orientation"},
      {"screenshot shot.png\n", "could not write shot.png"},
      {"dump nada\n", "unknown element nada"},
      {"drag check_server_label 0 10\n", "expected 3 numbers"},
      {"drag check_server_label 0 10 -5\n", "MS must not be negative"},
      {"drag nada 0 10 50\n", "unknown element nada"},
      {"wheel 10 20\n", "expected 3 numbers"},
      {"mic\n", "expected a WAV file, off, unplug or plug"},
      {"mic nada.wav\n", "line 1: mic nada.wav: cannot read nada.wav"},
  };
  for (const Case& c : cases) {
    // A new app for each case keeps a touch, a timeout or typed text from reaching the next one.
    ScriptRun s;
    EXPECT_EQ(s.run(c.script), 2) << c.script;
    EXPECT_NE(s.error.find(c.message), std::string::npos) << s.error;
    EXPECT_EQ(s.error.find('\n'), std::string::npos);
  }
}

TEST(Script, MicSingsAWavIntoTheMicrophoneInRealTime) {
  DataDir dir;
  const std::string wav = dir.str() + "/voz.wav";
  // 44100 frames at 44100 Hz are one second of a constant 0.25, a level that a change of sample
  // rate leaves as it is.
  ASSERT_TRUE(rt::writeWav(wav, rt::MonoSound{44100, std::vector<float>(44100, 0.25f)}));
  ScriptRun s;
  rt::headless::VirtualAudioInput& mic = s.app.harness.microphone();
  ASSERT_TRUE(mic.open());
  ASSERT_EQ(s.run("mic " + wav + "\nwait 500\n"), 0) << s.error;
  EXPECT_TRUE(mic.singing());
  std::vector<float> heard;
  mic.read(heard);
  // Half a second gives about 24000 frames, so the microphone delivers 48000 a second although the
  // file has 44100.
  EXPECT_NEAR(static_cast<double>(heard.size()), 24000, 256);
  EXPECT_NEAR(heard.back(), 0.25f, 1e-4);
  // 500 and 600 ms make 1100, past the end of the one-second file.
  ASSERT_EQ(s.run("wait 600\n"), 0) << s.error;
  EXPECT_FALSE(mic.singing()) << "one second of song, sung once";

  ASSERT_EQ(s.run("mic " + wav + "\nwait 100\nmic off\n"), 0) << s.error;
  EXPECT_FALSE(mic.singing());
  ASSERT_EQ(s.run("mic unplug\nwait 20\n"), 0) << s.error;
  mic.read(heard);
  EXPECT_EQ(mic.status(), rt::AudioInput::Status::Lost);
  EXPECT_FALSE(mic.open());
  ASSERT_EQ(s.run("mic plug\n"), 0) << s.error;
  EXPECT_TRUE(mic.open());
}

// The piano's tuner through the script: state says the microphone is on, dump shows what the
// note panel reads of the WAV sung into it.
TEST(Script, StateSaysTheMicrophoneIsOnAndDumpShowsWhatItHears) {
  DataDir dir;
  const std::string wav = dir.str() + "/la.wav";
  rt::MonoSound a220{48000, {}};
  for (int i = 0; i < 96000; ++i) {
    double v = 0;
    // A 220 Hz tone with overtones up to the fifth, each at 1/k. The peak stays below 0.2 * 2.29,
    // about 0.46, so nothing clips. 96000 frames last two seconds, longer than the script listens.
    for (int k = 1; k <= 5; ++k) v += std::sin(2 * M_PI * k * 220.0 * i / 48000) / k;
    a220.frames.push_back(static_cast<float>(0.2 * v));
  }
  ASSERT_TRUE(rt::writeWav(wav, a220));
  ScriptRun s;
  s.app.toPortrait();
  ASSERT_EQ(s.run("rotate left\nuntil piano_mc visible true\nstate\ntap bt_gear\n"
                  "tap bt_gear_menu_microfone\nstate\nmic " +
                      wav + "\nwait 500\ndump visor_afinador\n"),
            0)
      << s.error;
  auto lines = s.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["ref_microfone"], false);
  EXPECT_EQ(lines[1]["ref_microfone"], true);
  EXPECT_EQ(lines[1]["MenuGearMicrofone"], "on");
  // 220 Hz is an octave below 440 Hz, which is MIDI note 69, so the note is 57.
  EXPECT_EQ(lines[2]["text"], rt::readoutText(57, 0));
}

// The last line would end the run with status 2 if it were reached.
TEST(Script, QuitEndsTheRunAtOnce) {
  ScriptRun s;
  EXPECT_EQ(s.run("state\nquit\nnot a command\n"), 0);
  EXPECT_EQ(s.lines().size(), 1u);
}

}  // namespace
}  // namespace tonvika::testing
