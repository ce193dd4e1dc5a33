// runtime/scroll/eased_drag: the glide toward the goal, the same at any refresh rate.
#include "runtime/scroll/eased_drag.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/support/test_names.h"

namespace rt {
namespace {

struct RateCase {
  const char* what;
  double hz;
};

class EaseAtRefreshRates : public ::testing::TestWithParam<RateCase> {};

// The same glide at any refresh rate: where the content is after a fifth and after half a
// second does not depend on how many refreshes there were.
TEST_P(EaseAtRefreshRates, GlidesAlikeAtAnyRate) {
  const double frameMs = 1000 / GetParam().hz;
  double y = 0;
  double t = 0;
  for (double at : {200.0, 500.0}) {
    for (; t + frameMs <= at + 1e-9; t += frameMs) y = easeToward(y, -1000, 5, frameMs);
    // At 60 Hz a refresh covers a fifth of the remaining way.
    double expected = -1000 * (1 - std::pow(0.8, at / (1000.0 / 60)));
    EXPECT_NEAR(y, expected, 1e-6) << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, EaseAtRefreshRates,
                         ::testing::Values(RateCase{"30 Hz", 30}, RateCase{"60 Hz", 60},
                                           RateCase{"120 Hz", 120}),
                         tonvika::testing::NamedByWhat());

}  // namespace
}  // namespace rt
