// runtime/scroll/scroll_motion: a list's motion under the finger.
// Drags within the bounds, the hold area, flings that ease to rest, wheel steps, and bounds that
// shrink.
#include "runtime/scroll/scroll_motion.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rt {
namespace {

// The finger may move this many px from its touch-down before a drag begins, and a drag starts
// counting from the edge of that area. This is why kHold is taken off the distances expected
// below.
constexpr double kHold = 7;
constexpr double kMax = 3000;

// A finger that touches down at y 1000 at `startMs`, moves at `speed` px/ms (negative: up)
// for `ms` in input events `stepMs` apart, and lifts where it is.
void swipe(ScrollMotion& motion, double speed, double ms, double stepMs, double startMs = 0) {
  // Each y is worked out from the touch-down, not added up step by step, so swipes with different
  // steps pass through the same line. When the steps do not fill ms exactly, the release still
  // brings the finger to its full distance.
  motion.press(1000, startMs);
  double t = 0;
  while (t + stepMs <= ms) {
    t += stepMs;
    motion.move(1000 + speed * t, startMs + t);
  }
  motion.release(1000 + speed * ms, startMs + ms);
}

// The bound is set before the jump, so that the position is placed in the range that the test
// works with.
ScrollMotion motionAt(double position, double max = kMax) {
  ScrollMotion motion(kHold);
  motion.setMaxPosition(max);
  motion.jumpTo(position);
  return motion;
}

// The expected position is 500 less what the finger moved beyond the hold area. 30 up gives 500 +
// 23 = 523, 100 down gives 500 - 93 = 407, and exactly 7 is still no drag.
struct HoldCase {
  std::string name;
  double dy;  // the finger's last position from its touch-down
  bool drags;
  double position;  // from 500 on release
};
// GoogleTest finds this by the type of its argument and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class HoldArea : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HoldArea, OnlyAMovePastItDrags) {
  const HoldCase& c = GetParam();
  ScrollMotion motion = motionAt(500);
  motion.press(1000, 0);
  motion.move(1000 + c.dy, 200);
  EXPECT_EQ(motion.dragging(), c.drags);
  motion.move(1000 + c.dy, 400);  // held still before lifting: no glide
  motion.release(1000 + c.dy, 400);
  EXPECT_DOUBLE_EQ(motion.position(), c.position);
  EXPECT_FALSE(motion.moving());
}

INSTANTIATE_TEST_SUITE_P(ScrollMotion, HoldArea,
                         ::testing::Values(HoldCase{"WobbleOf5Down", 5, false, 500},
                                           HoldCase{"WobbleOf5Up", -5, false, 500},
                                           HoldCase{"ExactlyTheHoldArea", 7, false, 500},
                                           HoldCase{"JustPastIt", 7.5, true, 499.5},
                                           HoldCase{"DragUp30", -30, true, 523},
                                           HoldCase{"DragDown100", 100, true, 407}),
                         [](const ::testing::TestParamInfo<HoldCase>& info) {
                           return info.param.name;
                         });

TEST(ScrollMotion, ADragFollowsTheFingerAndStopsAtBothBounds) {
  ScrollMotion motion = motionAt(100);
  motion.press(1000, 0);
  motion.move(950, 16);  // 43 past the hold area
  EXPECT_DOUBLE_EQ(motion.position(), 143);
  motion.move(1000, 32);  // back down: the content follows at once
  EXPECT_DOUBLE_EQ(motion.position(), 93);
  // The finger asks for 93 - 500 = -407 and the list stops at 0. The excess of 407 must be
  // forgotten, or the next 10 px up would show no movement.
  motion.move(1500, 48);
  EXPECT_DOUBLE_EQ(motion.position(), 0);
  motion.move(1490, 64);  // no slack to take up at the top
  EXPECT_DOUBLE_EQ(motion.position(), 10);
  motion.move(-5000, 80);
  EXPECT_DOUBLE_EQ(motion.position(), kMax);
}

TEST(ScrollMotion, AFlingLeavesAtTheFingersSpeedAndEasesToRest) {
  ScrollMotion motion = motionAt(500);
  swipe(motion, -2, 160, 16);  // up at 2 px/ms: the content moves down the list
  const double released = motion.position();
  EXPECT_DOUBLE_EQ(released, 500 + 320 - kHold);
  ASSERT_TRUE(motion.gliding());
  EXPECT_NEAR(motion.glideSpeed(160), 2, 1e-9);
  motion.update(160 + 1000);
  // The distance left shrinks with the fifth power of the time left: halfway through the 2 s it is
  // (1/2)^5 = 1/32 of 800. The whole way is speed x 2000 / 5, which makes the glide start at just
  // the speed of the finger.
  EXPECT_NEAR(motion.position(), released + 800 * (1 - 1.0 / 32), 1e-9);  // 2 px/ms x 2 s / 5
  EXPECT_TRUE(motion.moving());
  motion.update(160 + 2000);
  EXPECT_DOUBLE_EQ(motion.position(), released + 800);
  EXPECT_FALSE(motion.moving());
}

// Finger and glide have opposite signs, since a finger going up raises the position. The last case
// shows the limit on the speed: a finger at 20 px/ms gives a glide of 12.
struct BoundCase {
  std::string name;
  double start;
  double fingerSpeed;
  double glideSpeed;
  double rest;
};
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class FlingToABound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(FlingToABound, RestsExactlyThereWithoutOvershoot) {
  const BoundCase& c = GetParam();
  ScrollMotion motion = motionAt(c.start);
  // The start positions leave the release inside the bounds, so that there is a glide to test.
  // From 2000 the finger takes the list to 2493, and a free glide of 5 x 400 = 2000 would pass
  // 3000.
  swipe(motion, c.fingerSpeed, 100, 10);
  ASSERT_TRUE(motion.gliding());
  EXPECT_NEAR(motion.glideSpeed(100), c.glideSpeed, 1e-9);
  for (double t = 100; motion.moving(); t += 1000.0 / 60) {
    motion.update(t);
    EXPECT_GE(motion.position(), 0);
    EXPECT_LE(motion.position(), kMax);
    // A glide from 100 lasts 2000 ms at most, so this is never reached by one that ends, and it
    // keeps a broken one from looping for ever.
    ASSERT_LT(t, 2200) << "the glide never ended";
  }
  EXPECT_DOUBLE_EQ(motion.position(), c.rest);
}

INSTANTIATE_TEST_SUITE_P(ScrollMotion, FlingToABound,
                         ::testing::Values(BoundCase{"Bottom", 2000, -5, 5, kMax},
                                           BoundCase{"Top", 1500, 5, -5, 0},
                                           BoundCase{"TopFromAJumpInTheInput", 2900, 20, -12, 0}),
                         [](const ::testing::TestParamInfo<BoundCase>& info) {
                           return info.param.name;
                         });

TEST(ScrollMotion, TheReleaseSpeedIsTheLastTenthOfASecondsAndIgnoresAFingerThatStopped) {
  // The finger covers 60 px in the first 300 ms and 300 px in the last 100. Averaged over the
  // whole touch this would be 0.9 px/ms, so the expected 3 can come only from the end of it.
  ScrollMotion slowThenFast = motionAt(500);
  slowThenFast.press(1000, 0);
  for (int i = 1; i <= 30; ++i) slowThenFast.move(1000 - 0.2 * 10 * i, 10.0 * i);       // 0.2 px/ms
  for (int i = 1; i <= 10; ++i) slowThenFast.move(940 - 3.0 * 10 * i, 300 + 10.0 * i);  // 3 px/ms
  slowThenFast.release(640, 400);
  EXPECT_NEAR(slowThenFast.glideSpeed(400), 3, 1e-9);

  ScrollMotion stopped = motionAt(500);
  swipe(stopped, -3, 200, 10);
  // At 3000 the glide of the swipe before is long over, so this press starts a new touch with its
  // own hold area. The jump of 100 px is older than a tenth of a second at the release and no
  // longer counts.
  stopped.press(1000, 3000);
  stopped.move(900, 3010);
  stopped.move(900, 3150);  // held still for 140 ms
  stopped.release(900, 3150);
  EXPECT_FALSE(stopped.moving());
}

TEST(ScrollMotion, TheGlideDependsOnTimeOnlyNotOnFramesOrInputRate) {
  // The first two get the same input and different updates, and must agree exactly: a position
  // comes from the time since the release, not from the one before it. The third gets fewer input
  // events, so its speed is worked out from other samples and agrees only to within rounding.
  ScrollMotion at60Hz = motionAt(200), uneven = motionAt(200), coarseInput = motionAt(200);
  swipe(at60Hz, -2.5, 150, 1000.0 / 120);
  swipe(uneven, -2.5, 150, 1000.0 / 120);
  swipe(coarseInput, -2.5, 150, 25);
  for (double t = 150; t < 700; t += 1000.0 / 60) at60Hz.update(t);
  for (double t : {151.0, 190.0, 191.0, 400.0, 699.0}) uneven.update(t);
  for (ScrollMotion* motion : {&at60Hz, &uneven, &coarseInput}) motion->update(700);
  EXPECT_TRUE(at60Hz.moving());
  EXPECT_DOUBLE_EQ(uneven.position(), at60Hz.position());
  EXPECT_NEAR(coarseInput.position(), at60Hz.position(), 1e-6);
  for (ScrollMotion* motion : {&at60Hz, &uneven, &coarseInput}) {
    motion->update(2400);
    EXPECT_FALSE(motion->moving());
    // The finger moved 2.5 x 150 = 375, less the hold area, and the glide adds 2.5 x 400 = 1000,
    // which makes 1568.
    EXPECT_NEAR(motion->position(), 200 + 375 - kHold + 2.5 * 400, 1e-6);
  }
}

TEST(ScrollMotion, ATouchOnAFastGlideCatchesItAndOneOnItsStillTailIsATap) {
  ScrollMotion caught = motionAt(500);
  swipe(caught, -3, 100, 10);
  caught.update(400);
  const double where = caught.position();
  // 300 ms into the glide the speed is 3 x 0.85^4, about 1.6 px/ms, so the list is plainly moving.
  // The touch takes hold of it at once, and a release without any movement must not start it
  // again.
  caught.press(1000, 400);
  EXPECT_TRUE(caught.dragging());  // no hold area: the touch stopped a moving list
  caught.update(800);
  EXPECT_DOUBLE_EQ(caught.position(), where);
  caught.release(1000, 800);
  EXPECT_FALSE(caught.moving());

  ScrollMotion tail = motionAt(500);
  swipe(tail, -3, 100, 10);
  tail.press(1000, 100 + 1800);  // speed now 3 x 0.1^4: still to the eye
  EXPECT_FALSE(tail.moving());
  tail.move(1004, 1950);
  EXPECT_FALSE(tail.dragging());
}

TEST(ScrollMotion, AContentThatFitsNeverMoves) {
  // With a bound of 0 both ends are the same point, so the 800 px of the swipe are clamped away
  // and no glide starts.
  ScrollMotion motion = motionAt(0, 0);
  swipe(motion, -4, 200, 10);
  EXPECT_FALSE(motion.gliding());
  EXPECT_DOUBLE_EQ(motion.position(), 0);
  motion.scrollBy(80);
  EXPECT_DOUBLE_EQ(motion.position(), 0);
}

TEST(ScrollMotion, ShrunkBoundsBringTheContentBackAndEndAGlideBeyondThem) {
  ScrollMotion motion = motionAt(2000);
  swipe(motion, -2, 100, 10);
  ASSERT_TRUE(motion.gliding());
  // The swipe left the list at 2193. The new bound lies behind it, so the position is brought back
  // and the glide ends in the same call, without an update.
  motion.setMaxPosition(1000);
  EXPECT_FALSE(motion.moving());
  EXPECT_DOUBLE_EQ(motion.position(), 1000);
  motion.setMaxPosition(-50);  // a content shorter than its visible area
  EXPECT_DOUBLE_EQ(motion.maxPosition(), 0);
  EXPECT_DOUBLE_EQ(motion.position(), 0);
}

TEST(ScrollMotion, ScrollingByAWheelStepClampsAndEndsAGlide) {
  ScrollMotion motion = motionAt(100);
  swipe(motion, -2, 100, 10);
  // The release was at 293, so 500 back would be -207 and is clamped to 0. The step replaces the
  // glide and is not added to it.
  motion.scrollBy(-500);
  EXPECT_FALSE(motion.moving());
  EXPECT_DOUBLE_EQ(motion.position(), 0);
  motion.scrollBy(kMax + 80);
  EXPECT_DOUBLE_EQ(motion.position(), kMax);
}

}  // namespace
}  // namespace rt
