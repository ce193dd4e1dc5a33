// runtime/time/slide_curve: the standard slide curve, a quintic ease-out.
#include "runtime/time/slide_curve.h"

#include <vector>

#include <gtest/gtest.h>

namespace rt {
namespace {

struct SlideCase {
  double t;
  double expected;  // from 0 to 1000 over 1000 ms
};

TEST(SlideValue, FollowsTheQuinticEaseOut) {
  // 1 - (1 - t/d)^5, worked out by hand for a slide from 0 to 1000 over 1000 ms.
  const std::vector<SlideCase> cases = {
      {-50, 0},
      {0, 0},
      {100, 409.51},
      {200, 672.32},
      {250, 762.6953125},
      {500, 968.75},
      {750, 999.0234375},
      {900, 999.99},
      {999, 1000 - 1e-12},
      {1000, 1000},
      {1500, 1000},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(slideValue(0, 1000, c.t, 1000), c.expected, 1e-6) << "t = " << c.t;
  }
}

TEST(SlideValue, RunsDownwardAndHandlesZeroDuration) {
  EXPECT_NEAR(slideValue(100, -100, 500, 1000), 100 - 200 * 0.96875, 1e-9);
  EXPECT_DOUBLE_EQ(slideValue(5, 9, 0, 0), 9);
}

}  // namespace
}  // namespace rt
