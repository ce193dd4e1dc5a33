// runtime/headless/rig/harness: a whole runtime for tests, in virtual time.
// Touches on named elements, drags, the wheel, turns, timers and refreshes, the dump, and the
// real audio engine on the virtual device in step with virtual time.
#include "runtime/headless/rig/harness.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/display/inspect.h"

#include "tests/support/audio_support.h"

namespace rt::headless {
namespace {

// The rectangle starts at the shape's origin, so w and h are its bounds and its centre is at (w /
// 2, h / 2).
std::shared_ptr<Shape> box(double w, double h, const std::string& name) {
  auto s = std::make_shared<Shape>();
  s->fillRect({0, 0, w, h}, 0x336699);
  s->setName(name);
  return s;
}

// A small screen: menu_mc > [bt_videos, bt_piano], and a panel that slides in on a touch.
class HarnessTest : public ::testing::Test {
 protected:
  // The menu fills y 1600 to 1920, with bt_videos at x 0 to 540 and bt_piano at x 540 to 1080. The
  // panel starts at x = 1080, just past the right edge, and covers y 0 to 1600 once it is in. The
  // numbers in the tests follow from this layout.
  HarnessTest() {
    auto menu = std::make_shared<Sprite>();
    menu->setName("menu_mc");
    menu->setY(1600);
    auto videos = box(540, 320, "bt_videos");
    auto piano = box(540, 320, "bt_piano");
    piano->setX(540);
    menu->addChild(videos);
    menu->addChild(piano);
    panel = box(1080, 1600, "panel_mc");
    panel->setX(1080);
    h.stage().addChild(menu);
    h.stage().addChild(panel);
    listeners.push_back(videos->addListener(EventType::TouchDown, [this](Event&) {
      log.push_back("videos down");
      h.runtime().tweens().slide(panel, Property::X, 1080, 0, 1000,
                                 [this] { log.push_back("panel in"); });
    }));
    listeners.push_back(
        piano->addListener(EventType::TouchUp, [this](Event&) { log.push_back("piano up"); }));
  }

  // Members are destroyed in reverse order, so the listener handles go while the stage and the log
  // they refer to still exist.
  Harness h;
  std::shared_ptr<Shape> panel;
  std::vector<std::string> log;
  std::vector<ListenerHandle> listeners;
};

TEST_F(HarnessTest, TouchesANamedElementAndAdvancesTime) {
  // A path names the elements from the outside in, separated by slashes.
  h.tap("menu_mc/bt_videos");
  EXPECT_EQ(log, std::vector<std::string>{"videos down"});
  h.advance(500);
  // Halfway through its time the slide has covered 0.96875 of the way, which leaves 1080 * 0.03125
  // = 33.75 pixels.
  EXPECT_NEAR(panel->x(), 1080 * (1 - 0.96875), 20);  // within a frame of the curve
  // At 999 of the 1000 ms the end callback must not have run. The next 20 ms are longer than one
  // refresh, so the last step falls within them.
  h.advance(499);
  EXPECT_TRUE(log.size() == 1);
  h.advance(20);
  EXPECT_EQ(log, (std::vector<std::string>{"videos down", "panel in"}));
  EXPECT_DOUBLE_EQ(panel->x(), 0);
  // The panel now covers the menu's upper part: a touch at bt_piano's centre still reaches it.
  h.touchDown("bt_piano");
  h.touchUp("bt_piano");
  EXPECT_EQ(log.back(), "piano up");
  // A touch on a missing element throws, while find() returns null for one. The path of the find
  // is refused because it names the child before its parent.
  EXPECT_THROW(h.tap("menu_mc/nothing"), std::out_of_range);
  EXPECT_EQ(h.find("bt_piano/menu_mc"), nullptr);
}

TEST_F(HarnessTest, RefreshesAt60HzAndTimersAtTheirTimes) {
  int frames = 0;
  std::vector<double> fired;
  Subscription f = h.runtime().scheduler().onFrame([&] { ++frames; });
  Subscription t = h.runtime().scheduler().every(250, [&] { fired.push_back(h.runtime().now()); });
  Subscription once =
      h.runtime().scheduler().after(90, [&] { fired.push_back(h.runtime().now()); });
  h.advance(1000);
  EXPECT_EQ(frames, 61);  // refreshes at 0, 16.7, ... 983.3 and 1000 ms
  // Within a callback now() is the time the timer was due, not the time of a refresh or the end of
  // the advance. The one-shot timer fires once at 90, the repeating one at each multiple of 250.
  EXPECT_EQ(fired, (std::vector<double>{90, 250, 500, 750, 1000}));
  // The next refresh is due at 1016.67 ms, so 1016 falls just short of it.
  h.advance(16);
  EXPECT_EQ(frames, 61);
  h.advance(1);  // 1016.7 ms
  EXPECT_EQ(frames, 62);
}

TEST_F(HarnessTest, AnsweredRequestsArriveOnTheNextTurn) {
  std::vector<std::string> got;
  HttpRequest a = h.http().get("http://127.0.0.1:8787/mobile/a",
                               {[&](const HttpResponse& r) { got.push_back(r.body); }, {}});
  HttpRequest b = h.http().get(
      "http://127.0.0.1:8787/mobile/b",
      {{}, [&](const HttpFailure& f) { got.push_back("failed " + std::to_string(f.status)); }});
  // Answered in reverse on purpose: delivery follows the order of the answers.
  EXPECT_TRUE(h.http().respondTo("/b", 503, "busy"));
  EXPECT_TRUE(h.http().respondTo("/a", 200, "[1]"));
  EXPECT_TRUE(got.empty());
  // An advance of zero leaves the clock alone but still runs a turn, and that is enough to deliver
  // the answers.
  h.advance(0);
  EXPECT_EQ(got, (std::vector<std::string>{"failed 503", "[1]"}));
  EXPECT_FALSE(a.pending());
}

TEST_F(HarnessTest, TurningTheDeviceResizesTheStageThenTellsTheApp) {
  std::vector<std::string> heard;
  // Noting the stage width inside the listener proves the order: it already reads 1920 when the
  // turn is reported.
  h.device().setOrientationListener([&](Orientation o) {
    heard.push_back(std::to_string(int(o)) + " " + std::to_string(int(h.stage().stageWidth())));
  });
  h.rotate(Orientation::RotatedLeft);
  EXPECT_DOUBLE_EQ(h.stage().stageWidth(), 1920);
  EXPECT_DOUBLE_EQ(h.stage().stageHeight(), 1080);
  h.device().setAutoRotate(false);
  h.rotate(Orientation::Upright);  // held upright, the screen stays sideways
  EXPECT_DOUBLE_EQ(h.stage().stageWidth(), 1920);
  // Turning rotation on applies the way the device is already held, with no new rotate(). The
  // listener hears nothing while rotation is off, so two turns are reported, not three.
  h.device().setAutoRotate(true);  // and follows once rotation is on again
  EXPECT_DOUBLE_EQ(h.stage().stageWidth(), 1080);
  EXPECT_EQ(heard, (std::vector<std::string>{"2 1920", "0 1080"}));
}

TEST_F(HarnessTest, DumpShowsWhatTheUserSees) {
  nlohmann::json j = dumpTree(h.get("menu_mc"));
  EXPECT_EQ(j["name"], "menu_mc");
  EXPECT_EQ(j["globalY"], 1600);
  // The width comes from the children: two boxes of 540 side by side.
  EXPECT_EQ(j["width"], 1080);
  EXPECT_EQ(j["onStage"], true);
  ASSERT_EQ(j["children"].size(), 2u);
  EXPECT_EQ(j["children"][1]["name"], "bt_piano");
  EXPECT_EQ(j["children"][1]["globalX"], 540);
  // Keys that do not apply to a type are left out of its dump: a plain sprite has no text and no
  // frame.
  EXPECT_FALSE(j.contains("text"));
  EXPECT_FALSE(j.contains("frame"));
  EXPECT_EQ(j["glow"], false);
  h.get("bt_piano").setGlow(GlowFilter{});
  EXPECT_EQ(dumpTree(h.get("menu_mc"))["children"][1]["glow"], true);

  auto field = std::make_shared<TextField>(h.runtime().textEngine());
  field->setName("label_txt");
  field->setText("Olá");
  auto clip = std::make_shared<MovieClip>();
  clip->setName("clip_mc");
  clip->setTotalFrames(3);
  clip->gotoAndStop(3);
  clip->addChild(field);
  // The clip was never added to the stage, so it can be dumped but reports onStage as false.
  nlohmann::json c = dumpTree(*clip);
  EXPECT_EQ(c["frame"], 3);
  EXPECT_EQ(c["onStage"], false);
  EXPECT_EQ(c["children"][0]["text"], "Olá");
  EXPECT_FALSE(c.contains("fills"));

  auto shape = std::make_shared<Shape>();
  shape->fillRect({1, 2, 3, 4}, 0x43A047);
  // A circle is dumped by its bounding box, so radius 5 gives a width of 10.
  shape->fillCircle({10, 10}, 5, 0xE53935);
  nlohmann::json s = dumpTree(*shape);
  ASSERT_EQ(s["fills"].size(), 2u);
  // Fills are listed in the order they were drawn, with the colour as six upper-case hex digits.
  EXPECT_EQ(s["fills"][0],
            (nlohmann::json{{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}, {"color", "#43A047"}}));
  EXPECT_EQ(s["fills"][1]["color"], "#E53935");
  EXPECT_EQ(s["fills"][1]["width"], 10);
}

TEST_F(HarnessTest, DragsInFrameStepsWithTheAppRunningBetween) {
  std::vector<std::string> moves;
  listeners.push_back(h.get("bt_videos").addListener(EventType::TouchMove, [&](Event& e) {
    moves.push_back(std::to_string(int(h.runtime().now())) + ": " +
                    std::to_string(int(e.stagePos.x)) + "," + std::to_string(int(e.stagePos.y)));
  }));
  h.drag("bt_videos", 600, -120, 100);  // from its centre (270, 1760) onto bt_piano
  // 100 ms hold six refreshes, so each step is 600 / 6 = 100 across and 120 / 6 = 20 up. The times
  // are 16.67 ms apart and cut to whole numbers. From x = 570 the pointer is over bt_piano, yet
  // bt_videos still gets the moves, because the touch began on it.
  EXPECT_EQ(moves, (std::vector<std::string>{"16: 370,1740", "33: 470,1720", "50: 570,1700",
                                             "66: 670,1680", "83: 770,1660", "100: 870,1640"}));
  EXPECT_FALSE(h.stage().touchHeld());
  // Unlike the moves, the touch-up goes to what lies under the point. The press also starts the
  // panel sliding, but it ends at y 1600 and the drag stays below that.
  EXPECT_EQ(log, (std::vector<std::string>{"videos down", "piano up"}));  // lifted where it ended

  moves.clear();
  h.drag("bt_videos", 10, 0, 0);  // no time: one step
  // The clock stays at 100, and the single step goes the whole way, from x 270 to 280.
  EXPECT_EQ(moves, (std::vector<std::string>{"100: 280,1760"}));
}

TEST_F(HarnessTest, TheWheelReachesWhatIsUnderThePointer) {
  std::vector<double> lines;
  listeners.push_back(h.get("menu_mc").addListener(
      EventType::Wheel, [&](Event& e) { lines.push_back(e.wheelLines); }));
  // The listener is on the menu, so the event has to bubble up from bt_piano. The panel is still
  // off to the right, which leaves the second point empty.
  h.wheel(800, 1700, 3);  // on bt_piano, inside menu_mc
  h.wheel(800, 100, -1);  // above it, on nothing
  EXPECT_EQ(lines, std::vector<double>{3});
}

// The harness runs the real engine on its virtual device, in step with virtual time.
TEST(HarnessAudio, SoundKeepsPaceWithVirtualTime) {
  rt::headless::Harness h;
  rt::Audio& audio = h.runtime().audio();
  const rt::SampleId c3 = audio.loadSample("C3", audio_test::pianoSample("C3"));
  h.advance(10);
  audio.playSample(c3);
  // The device was already running before the press, so frames are counted from here.
  const std::int64_t pulledAtPress = h.audioDevice().framesPulled();
  h.advance(100);
  const std::int64_t pulled = h.audioDevice().framesPulled() - pulledAtPress;
  // 100 ms at 48 frames per ms is 4800 frames. Buffers of 256 are pulled whole, and 4800 / 256 =
  // 18.75, so the count can be off by less than one buffer.
  EXPECT_NEAR(pulled, 100 * 48, 256);  // whole buffers up to the new time
  const auto voices = audio.sounding().voices;
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0].sample, "C3");
  // The position is exact, not near: it advances with the frames the device has pulled.
  EXPECT_DOUBLE_EQ(voices[0].positionMs, pulled / 48.0);
  EXPECT_GT(audio_test::peak(h.audioDevice().lastBuffer()), 0.01f);

  audio.stopAll();
  EXPECT_TRUE(audio.sounding().voices.empty());
  // The voice list empties at once, but the last buffer still holds the old sound until the device
  // pulls again.
  h.advance(20);
  EXPECT_EQ(audio_test::peak(h.audioDevice().lastBuffer()), 0.0f);
}

TEST(HarnessAudio, AStreamFedByTheMainLoopPlaysAlong) {
  rt::headless::Harness h;
  auto stream = h.runtime().audio().openStream();
  // Playing starts before any bytes have arrived, and the channel has to wait for them.
  const int ch = stream->play(0, 0.9);
  stream->feed(audio_test::readFile(audio_test::fixture("two_tones.mp3")));
  stream->finishFeeding();
  h.advance(500);  // the main loop decodes it turn by turn while it plays
  EXPECT_TRUE(stream->complete());
  // The channel may lag by one buffer, 256 / 48 = 5.3 ms, plus about one refresh of 17 ms.
  EXPECT_NEAR(stream->channelPositionMs(ch), 500, 256 / 48.0 + 17);
  h.advance(4000);
  EXPECT_TRUE(stream->channelEnded(ch));
}

}  // namespace
}  // namespace rt::headless
