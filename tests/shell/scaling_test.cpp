// shell/scaling: boxes fitted and stretched to the screen, margins in percent of it.
#include "shell/scaling.h"

#include <memory>

#include <gtest/gtest.h>

#include "runtime/display/display.h"

namespace tonvika {
namespace {

// The drawn rectangle alone gives the shape its size, so an unscaled box measures exactly w by h;
// the colour plays no part in the checks.
std::shared_ptr<rt::Shape> box(double w, double h) {
  auto shape = std::make_shared<rt::Shape>();
  shape->fillRect({0, 0, w, h}, 0x000000);
  return shape;
}

AppState screen(double w, double h) {
  AppState s;
  s.ref_screenResolutionX = w;
  s.ref_screenResolutionY = h;
  return s;
}

TEST(ResizeMe, FitsTheBoxKeepingTheAspect) {
  struct Case {
    double w, h, target, expectW, expectH;
  };
  // The longer side decides the factor: 500 x 250 grows by 1080 / 500 = 2.16 to 1080 x 540, while
  // 200 x 400 grows by 1080 / 400 = 2.7 to 540 x 1080.
  const Case cases[] = {
      {500, 250, 1080, 1080, 540},
      {200, 400, 1080, 540, 1080},
      {1080, 1080, 540, 540, 540},
  };
  for (const Case& c : cases) {
    auto item = box(c.w, c.h);
    resizeMe(*item, c.target);
    EXPECT_DOUBLE_EQ(item->width(), c.expectW) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(item->height(), c.expectH) << c.w << "x" << c.h;
    // A new box is needed because the first one is already scaled.
    auto picture = box(c.w, c.h);
    resizeMeImg(*picture, c.target);
    EXPECT_DOUBLE_EQ(picture->width(), c.expectW);
  }
}

// Each axis gets its own factor here, 300 / 500 = 0.6 across and 600 / 250 = 2.4 down.
TEST(ResizeMe, WithoutKeepAspectStretchesToTheBox) {
  auto item = box(500, 250);
  resizeMe(*item, 300, 600, false);
  EXPECT_DOUBLE_EQ(item->width(), 300);
  EXPECT_DOUBLE_EQ(item->height(), 600);
}

TEST(ResizePiano, ScalesBothWaysByTargetOverBase) {
  auto item = box(1920, 1080);
  resizePiano(*item, 1600);
  EXPECT_NEAR(item->scaleX(), 1600.0 / 1920, 1e-12);
  EXPECT_NEAR(item->scaleY(), 1600.0 / 1920, 1e-12);
  EXPECT_NEAR(item->width(), 1600, 1e-9);
}

TEST(ResizeHeight, ScalesThenStretchesToCoverTheScreen) {
  struct Case {
    double screenW, screenH, itemW, itemH, base, expectW, expectH;
  };
  // The height sets the first factor, screen height over base. In the 4:3 row 1600 / 1440 takes
  // the width from 1080 to 1200, which already fills the screen, so no stretch is left to do.
  const Case cases[] = {
      {1200, 1600, 1080, 1920, 1920, 1200, 1600},  // 900 x 1600, stretched to the width
      {1080, 1920, 1080, 1920, 1920, 1080, 1920},  // the design screen: unchanged
      {1200, 1600, 1080, 1440, 1440, 1200, 1600},  // the 4:3 tutorial
      {720, 1280, 1080, 1920, 1920, 720, 1280},
  };
  for (const Case& c : cases) {
    AppState s = screen(c.screenW, c.screenH);
    auto item = box(c.itemW, c.itemH);
    resizeHeight(s, *item, s.ref_screenResolutionY, c.base);
    EXPECT_NEAR(item->width(), c.expectW, 1e-9) << c.screenW << "x" << c.screenH;
    EXPECT_NEAR(item->height(), c.expectH, 1e-9) << c.screenW << "x" << c.screenH;
  }
}

TEST(PercentualMargemX, GapInPercentOfTheScreenHeightTruncated) {
  struct Case {
    double screenH, y, h, p;
    int expected;
  };
  // The result is y + h + p percent of the screen height: 100 + 50.7 + 7.68 = 158.38 gives 158. In
  // the last row, rounding down instead of truncating would give -41.
  const Case cases[] = {
      {1920, 100, 50.7, 0.4, 158},
      {1920, 0, 0, 0, 0},
      {1600, 10, 20, 1, 46},
      {1920, -100, 50, 0.5, -40},  // -40.4 truncates toward zero
  };
  for (const Case& c : cases) {
    AppState s = screen(1080, c.screenH);
    EXPECT_EQ(percentualMargemX(s, c.y, c.h, c.p), c.expected);
  }
}

}  // namespace
}  // namespace tonvika
