// runtime/sdl/screen_fit: where the phone's screen is shown in the desktop window.
// Window points mapped back to the screen, the first window's size and its place on a display.
#include "runtime/sdl/screen_fit.h"

#include <gtest/gtest.h>

namespace {

using rt::sdl::fitScreen;
using rt::sdl::windowToScreen;

TEST(ScreenFit, LetterboxesTheScreenInAWiderWindow) {
  rt::Rect shown = fitScreen(1080, 1920, 1000, 960);
  EXPECT_DOUBLE_EQ(shown.width, 540);
  EXPECT_DOUBLE_EQ(shown.height, 960);
  EXPECT_DOUBLE_EQ(shown.x, 230);
  EXPECT_DOUBLE_EQ(shown.y, 0);
}

TEST(ScreenFit, MapsWindowPointsBackToScreenPixels) {
  rt::Rect shown = fitScreen(1080, 1920, 1000, 960);
  rt::Point p = windowToScreen({230 + 270, 480}, shown, 1080, 1920);
  EXPECT_DOUBLE_EQ(p.x, 540);
  EXPECT_DOUBLE_EQ(p.y, 960);
  // A held touch dragged out of the shown area stays on the screen's edge.
  p = windowToScreen({5, 2000}, shown, 1080, 1920);
  EXPECT_DOUBLE_EQ(p.x, 0);
  EXPECT_DOUBLE_EQ(p.y, 1919);
}

TEST(ScreenFit, FirstWindowFitsTheDesktopOrFollowsTheZoom) {
  rt::sdl::Size fitted = rt::sdl::initialWindowSize(1080, 1920, 0, {1280, 1024});
  EXPECT_LE(fitted.height, 1024 * 0.9 + 1);
  EXPECT_NEAR(static_cast<double>(fitted.width) / fitted.height, 1080.0 / 1920, 0.01);
  rt::sdl::Size small = rt::sdl::initialWindowSize(1080, 1920, 0, {4000, 4000});
  EXPECT_EQ(small.width, 1080);  // never larger than 1:1 by itself
  rt::sdl::Size zoomed = rt::sdl::initialWindowSize(1080, 1920, 0.25, {1280, 1024});
  EXPECT_EQ(zoomed.width, 270);
  EXPECT_EQ(zoomed.height, 480);
}

TEST(ScreenFit, PlacesTheWindowCentredOnTheDisplaysUsableArea) {
  struct Case {
    const char* what;
    double screenWidth, screenHeight, zoom;
    rt::Rect usable, wanted;
  };
  const Case cases[] = {
      {"upright on a tall display", 1080, 1920, 0, {0, 0, 1280, 2000}, {133, 100, 1013, 1800}},
      {"sideways on a tall display", 1920, 1080, 0, {0, 0, 1280, 2000}, {64, 676, 1152, 648}},
      {"a second display with a panel",
       1920,
       1080,
       0.5,
       {1920, 40, 1920, 1040},
       {2400, 290, 960, 540}},
      {"larger than the display", 1920, 1080, 1, {0, 30, 1280, 1024}, {0, 30, 1920, 1080}},
  };
  for (const Case& c : cases) {
    rt::Rect place = rt::sdl::placeWindow(c.screenWidth, c.screenHeight, c.zoom, c.usable);
    EXPECT_DOUBLE_EQ(place.x, c.wanted.x) << c.what;
    EXPECT_DOUBLE_EQ(place.y, c.wanted.y) << c.what;
    EXPECT_DOUBLE_EQ(place.width, c.wanted.width) << c.what;
    EXPECT_DOUBLE_EQ(place.height, c.wanted.height) << c.what;
  }
}

}  // namespace
