// runtime/sdl/sdl_device: the desktop device.
// Turning by key obeys the automatic-rotation switch, only web addresses reach the browser, a
// system without a URL opener says so once.
#include "runtime/sdl/sdl_device.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <stdlib.h>

#include "runtime/display/stage.h"

namespace {

using rt::Orientation;
using rt::sdl::SdlDevice;

// The stage stands for the window and the stage, which take the new size before the app hears.
struct Turning : testing::Test {
  Turning() {
    // The order of the two entries in `order` shows which side heard first; the resize happens
    // here, in the screen handler.
    device.rotation().addScreenHandler([this](Orientation) {
      order.push_back("screen");
      stage.resize(device.screenWidth(), device.screenHeight());
    });
    device.setOrientationListener([this](Orientation o) {
      order.push_back("app");
      heard.push_back(o);
      // Sampled at the moment the app hears: 1920 after a turn to the left shows that the stage
      // was already resized, where 1080 would mean the app was told too early.
      stageWidthHeard.push_back(stage.stageWidth());
    });
  }
  // The opener given here only reports success, so no browser is started.
  SdlDevice device{1080, 1920, [](const std::string&) { return true; }};
  rt::Stage stage{1080, 1920};
  std::vector<std::string> order;
  std::vector<Orientation> heard;
  std::vector<double> stageWidthHeard;
};

TEST_F(Turning, CtrlRGoesBetweenUprightAndRotatedLeft) {
  // With false the key goes from Upright to RotatedLeft, and from there back to Upright.
  ASSERT_TRUE(device.turn(rt::sdl::nextOrientation(device.orientation(), false)));
  EXPECT_EQ(device.orientation(), Orientation::RotatedLeft);
  EXPECT_DOUBLE_EQ(stage.stageWidth(), 1920);
  EXPECT_DOUBLE_EQ(stage.stageHeight(), 1080);
  ASSERT_TRUE(device.turn(rt::sdl::nextOrientation(device.orientation(), false)));
  EXPECT_EQ(device.orientation(), Orientation::Upright);
  EXPECT_DOUBLE_EQ(stage.stageWidth(), 1080);
  EXPECT_EQ(heard, (std::vector<Orientation>{Orientation::RotatedLeft, Orientation::Upright}));
  EXPECT_EQ(stageWidthHeard, (std::vector<double>{1920, 1080}));
  EXPECT_EQ(order, (std::vector<std::string>{"screen", "app", "screen", "app"}));
}

TEST_F(Turning, CtrlShiftRGoesBetweenRotatedRightAndUpsideDown) {
  // With true the same call goes from Upright to RotatedRight, then on to UpsideDown rather than
  // back.
  device.turn(rt::sdl::nextOrientation(device.orientation(), true));
  EXPECT_EQ(device.orientation(), Orientation::RotatedRight);
  EXPECT_DOUBLE_EQ(stage.stageWidth(), 1920);
  device.turn(rt::sdl::nextOrientation(device.orientation(), true));
  EXPECT_EQ(device.orientation(), Orientation::UpsideDown);
  EXPECT_DOUBLE_EQ(stage.stageWidth(), 1080);  // upside down is a portrait screen
  EXPECT_EQ(heard, (std::vector<Orientation>{Orientation::RotatedRight, Orientation::UpsideDown}));
}

TEST_F(Turning, NothingTurnsWhileAutomaticRotationIsOff) {
  device.setAutoRotate(false);
  // The refused turn is still remembered as the way the device is held; switching rotation on
  // below applies it without another call to turn().
  EXPECT_FALSE(device.turn(Orientation::RotatedLeft));
  EXPECT_EQ(device.orientation(), Orientation::Upright);
  EXPECT_DOUBLE_EQ(stage.stageWidth(), 1080);
  EXPECT_TRUE(order.empty());
  // Switched on again while held sideways, the screen follows at once, as a phone's does.
  device.setAutoRotate(true);
  EXPECT_EQ(device.orientation(), Orientation::RotatedLeft);
  EXPECT_DOUBLE_EQ(stage.stageWidth(), 1920);
  EXPECT_EQ(heard, std::vector<Orientation>{Orientation::RotatedLeft});
}

TEST_F(Turning, TurnedAndTurnedBackWhileOffNothingHappensAtAll) {
  device.setAutoRotate(false);
  // The next step is taken from held(), not orientation(): the latter stays Upright while rotation
  // is off, so both calls would ask for RotatedLeft and the device would never be turned back.
  device.turn(rt::sdl::nextOrientation(device.held(), false));
  device.turn(rt::sdl::nextOrientation(device.held(), false));
  EXPECT_EQ(device.held(), Orientation::Upright);
  device.setAutoRotate(true);
  EXPECT_EQ(device.orientation(), Orientation::Upright);
  EXPECT_TRUE(order.empty());
}

TEST_F(Turning, TurningToWhereItIsChangesNothing) {
  // Upright is where a new device starts, and Unknown names no position to turn to; neither call
  // may reach the handlers.
  EXPECT_FALSE(device.turn(Orientation::Upright));
  EXPECT_FALSE(device.turn(Orientation::Unknown));
  EXPECT_TRUE(order.empty());
}

TEST(DesktopDevice, HandsOnlyWebAddressesToTheBrowser) {
  std::vector<std::string> opened;
  SdlDevice device(1080, 1920, [&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_TRUE(device.openUrl("https://tonvika.example/release"));
  EXPECT_TRUE(device.openUrl("http://127.0.0.1:8787/banner"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(device.openUrl("file:///etc/passwd"));
  EXPECT_FALSE(device.openUrl("javascript:alert(1)"));
  // The scheme is accepted in the tests above, so this refusal comes from the rest of the text,
  // which holds a line break.
  EXPECT_FALSE(device.openUrl("https://a.example/x\n--flag"));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://tonvika.example/release",
                                              "http://127.0.0.1:8787/banner"}));
  // The last address has a line break of its own: written out raw it would make the count 4.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);  // one line per refusal
  EXPECT_NE(log.find("file:///etc/passwd"), std::string::npos);
}

// $PATH set to a folder of the test's own for as long as it lives.
class PathOf {
 public:
  explicit PathOf(const std::filesystem::path& folder) {
    // The value is copied before setenv() below, which may invalidate the pointer getenv()
    // returned.
    if (const char* path = std::getenv("PATH")) saved_ = path;
    std::filesystem::create_directories(folder);
    setenv("PATH", folder.c_str(), 1);
  }
  ~PathOf() { setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

struct UrlOpener : testing::Test {
  void TearDown() override { std::filesystem::remove_all(folder); }
  // The process id keeps test processes running side by side out of each other's folder, which
  // TearDown() deletes.
  std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) / ("tonvika-opener-" + std::to_string(::getpid()));
};

TEST_F(UrlOpener, WithoutOneTheDeviceSaysSoOnceAndGoesOn) {
  // Without a third argument the device uses its own opener, which looks for xdg-open, instead of
  // a function of the test's.
  SdlDevice device(1080, 1920);
  // The folder is new and holds nothing, so no program can be found through $PATH.
  PathOf emptyPath(folder);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(device.openUrl("https://tonvika.example/banner"));
  EXPECT_FALSE(device.openUrl("https://tonvika.example/banner2"));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("xdg-open"), std::string::npos) << log;
}

TEST_F(UrlOpener, TheSystemsOpenerGetsTheAddress) {
  std::filesystem::path handed = folder / "handed";
  std::filesystem::create_directories(folder);
  {
    // The inner block closes the script before it is run; Linux refuses to execute a file that is
    // still open for writing.
    std::ofstream script(folder / "xdg-open");
    // A path is streamed in double quotes, which the shell joins with the .part after it. The
    // address is written to the .part file and then renamed, so `handed` only appears once it is
    // complete. mv is named in full because $PATH holds nothing but this folder.
    script << "#!/bin/sh\nprintf '%s' \"$1\" > " << handed << ".part && /bin/mv " << handed
           << ".part " << handed << "\n";
  }
  std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
  SdlDevice device(1080, 1920);
  testing::internal::CaptureStderr();
  {
    PathOf ownPath(folder);
    // The & would end the command if the address passed through a shell unquoted; it has to arrive
    // as a single argument.
    EXPECT_TRUE(device.openUrl("https://tonvika.example/banner?a=1&b=2"));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The opener runs on its own, unwaited for.
  for (int i = 0; i < 500 && !std::filesystem::exists(handed); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // If nothing came within the five seconds of polling, the file does not open, the string stays
  // empty and the comparison fails.
  std::ifstream got(handed);
  std::string url((std::istreambuf_iterator<char>(got)), std::istreambuf_iterator<char>());
  EXPECT_EQ(url, "https://tonvika.example/banner?a=1&b=2");
}

TEST(DesktopDevice, HasNoPushAndReportsItsScreen) {
  SdlDevice device(720, 1280);
  EXPECT_FALSE(device.push().supported());
  EXPECT_FALSE(device.push().notificationsAvailable());
  EXPECT_DOUBLE_EQ(device.uprightWidth(), 720);
  EXPECT_DOUBLE_EQ(device.screenHeight(), 1280);
  rt::LocalDate today = device.today();
  // The date comes from the running machine, so only its plausible range can be checked.
  EXPECT_GE(today.year, 2024);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
  // Quoted parts of the pattern are literal text, EEEE is the full weekday and MMMM the full
  // month, both in the language of the locale given.
  EXPECT_EQ(device.formatDate({2026, 12, 22}, "pt_BR", "EEEE, d 'de' MMMM 'de' y"),
            "terça-feira, 22 de dezembro de 2026");
}

}  // namespace
