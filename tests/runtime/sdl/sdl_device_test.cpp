// runtime/sdl/sdl_device: the desktop device.
// Turning by key obeys the automatic-rotation switch, only web addresses reach the browser.
#include "runtime/sdl/sdl_device.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/display/stage.h"

namespace {

using rt::Orientation;
using rt::sdl::SdlDevice;

// The stage stands for the window and the stage, which take the new size before the app hears.
struct Turning : testing::Test {
  Turning() {
    device.rotation().addScreenHandler([this](Orientation) {
      order.push_back("screen");
      stage.resize(device.screenWidth(), device.screenHeight());
    });
    device.setOrientationListener([this](Orientation o) {
      order.push_back("app");
      heard.push_back(o);
      stageWidthHeard.push_back(stage.stageWidth());
    });
  }
  SdlDevice device{1080, 1920, [](const std::string&) { return true; }};
  rt::Stage stage{1080, 1920};
  std::vector<std::string> order;
  std::vector<Orientation> heard;
  std::vector<double> stageWidthHeard;
};

TEST_F(Turning, CtrlRGoesBetweenUprightAndRotatedLeft) {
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
  device.turn(rt::sdl::nextOrientation(device.held(), false));
  device.turn(rt::sdl::nextOrientation(device.held(), false));
  EXPECT_EQ(device.held(), Orientation::Upright);
  device.setAutoRotate(true);
  EXPECT_EQ(device.orientation(), Orientation::Upright);
  EXPECT_TRUE(order.empty());
}

TEST_F(Turning, TurningToWhereItIsChangesNothing) {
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
  EXPECT_FALSE(device.openUrl("https://a.example/x\n--flag"));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://tonvika.example/release",
                                              "http://127.0.0.1:8787/banner"}));
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);  // one line per refusal
  EXPECT_NE(log.find("file:///etc/passwd"), std::string::npos);
}

TEST(DesktopDevice, HasNoPushAndReportsItsScreen) {
  SdlDevice device(720, 1280);
  EXPECT_FALSE(device.push().supported());
  EXPECT_FALSE(device.push().notificationsAvailable());
  EXPECT_DOUBLE_EQ(device.uprightWidth(), 720);
  EXPECT_DOUBLE_EQ(device.screenHeight(), 1280);
  rt::LocalDate today = device.today();
  EXPECT_GE(today.year, 2024);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
  EXPECT_EQ(device.formatDate({2026, 12, 22}, "pt_BR", "EEEE, d 'de' MMMM 'de' y"),
            "terça-feira, 22 de dezembro de 2026");
}

}  // namespace
