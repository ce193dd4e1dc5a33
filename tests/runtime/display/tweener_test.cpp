// runtime/display/tweener: slides of properties and numbers, one step per refresh.
// Start and end, take-overs, gone objects, cancels and chained slides.
#include "runtime/display/tweener.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/display/display.h"
#include "runtime/headless/virtual_clock.h"

namespace rt {
namespace {

// Simulated time moves only through runFrames, so how far a slide has got depends on the number of
// frames run and not on the speed of the machine.
class TweenerTest : public ::testing::Test {
 protected:
  void runFrames(int n) {
    for (int i = 0; i < n; ++i) {
      // The clock moves before the frame runs, so each step sees the new time; 30 frames make 500
      // ms.
      clock.advance(1000.0 / 60);
      scheduler->frame();
    }
  }

  // The order of these members matters: the scheduler is built from the clock, and the tweener
  // from the scheduler.
  headless::VirtualClock clock;
  std::shared_ptr<Scheduler> scheduler = std::make_shared<Scheduler>(clock);
  Tweener tweens{scheduler};
  std::shared_ptr<Sprite> box = std::make_shared<Sprite>();
};

TEST_F(TweenerTest, SetsTheStartAtOnceAndTheEndAfterTheDuration) {
  int completions = 0;
  tweens.slide(box, Property::X, 1080, 0, 1000, [&] { ++completions; });
  EXPECT_DOUBLE_EQ(box->x(), 1080);
  runFrames(30);
  // Halfway through the time, the eased slide has covered 31/32 of its way, which leaves x near
  // 33.75.
  EXPECT_NEAR(box->x(), 1080 - 1080 * 0.96875, 1e-6);
  EXPECT_EQ(completions, 0);
  runFrames(30);
  EXPECT_DOUBLE_EQ(box->x(), 0);
  EXPECT_EQ(completions, 1);
  runFrames(10);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(tweens.running(box.get(), "x"));
}

TEST_F(TweenerTest, ANewSlideOfTheSamePropertyTakesOver) {
  int firstDone = 0, secondDone = 0;
  tweens.slide(box, Property::X, 0, 1000, 1000, [&] { ++firstDone; });
  tweens.slide(box, Property::Y, 0, 500, 1000);
  runFrames(30);
  const double halfway = box->x();
  tweens.slide(box, Property::X, halfway, -200, 1000, [&] { ++secondDone; });
  runFrames(30);
  // The new slide counts its own time from the take-over: from 968.75 towards -200, x is near
  // -163.48 after its first 500 ms.
  EXPECT_NEAR(box->x(), halfway + (-200 - halfway) * 0.96875, 1e-6);
  EXPECT_DOUBLE_EQ(box->y(), 500);  // the other property ran on undisturbed
  runFrames(30);
  EXPECT_DOUBLE_EQ(box->x(), -200);
  // By now 1500 ms have passed, beyond the replaced slide's end, yet its completion has not run.
  EXPECT_EQ(firstDone, 0);
  EXPECT_EQ(secondDone, 1);
}

TEST_F(TweenerTest, CompletionMayStartTheNextSlide) {
  std::vector<double> ends;
  tweens.slide(box, Property::Alpha, 0, 1, 500, [&] {
    ends.push_back(box->alpha());
    tweens.slide(box, Property::Alpha, 1, 0, 500, [&] { ends.push_back(box->alpha()); });
  });
  // One frame more than the 500 ms need; the second slide starts inside the first one's
  // completion.
  runFrames(31);
  ASSERT_EQ(ends.size(), 1u);
  runFrames(31);
  EXPECT_EQ(ends, (std::vector<double>{1, 0}));
}

TEST_F(TweenerTest, AnyNumericValueAndCancel) {
  double volume = -1;
  int done = 0;
  tweens.slide(
      &volume, "volume", [&](double v) { volume = v; }, 0, 1, 1000, [&] { ++done; });
  runFrames(6);
  EXPECT_GT(volume, 0);
  EXPECT_TRUE(tweens.running(&volume, "volume"));
  // The address and the name together pick out the slide, so both must match those it was started
  // with.
  tweens.cancel(&volume, "volume");
  double stopped = volume;
  runFrames(60);
  EXPECT_DOUBLE_EQ(volume, stopped);
  EXPECT_EQ(done, 0);
}

TEST_F(TweenerTest, ASlideOfAGoneObjectEndsQuietly) {
  int done = 0;
  tweens.slide(box, Property::X, 0, 100, 1000, [&] { ++done; });
  box.reset();
  // About 1167 ms, long enough for a completion to have shown itself.
  runFrames(70);
  EXPECT_EQ(done, 0);  // its screen went with it: nobody is left to call back
}

}  // namespace
}  // namespace rt
