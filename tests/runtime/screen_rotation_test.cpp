// The one orientation machine that the desktop and the tests' device both drive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen_rotation.h"

namespace rt {
namespace {

// The kind says which of the other two fields counts; the one that does not belong to it is
// ignored by the walk.
struct Step {
  enum Kind { Hold, AutoRotate } kind;
  Orientation to = Orientation::Unknown;  // Hold
  bool on = true;                          // AutoRotate
};

Step hold(Orientation to) { return {Step::Hold, to, true}; }
Step autoRotate(bool on) { return {Step::AutoRotate, Orientation::Unknown, on}; }

// Every walk starts with a new ScreenRotation, which is Upright. screen is where the walk ends,
// and heard lists each turn the listener was told of, in order; an empty list means that it was
// never called.
struct Walk {
  std::string name;
  std::vector<Step> steps;
  Orientation screen;
  std::vector<Orientation> heard;
};

class ScreenRotationWalk : public testing::TestWithParam<Walk> {};

TEST_P(ScreenRotationWalk, ScreenFollowsTheHandOnlyWhileRotationIsOn) {
  ScreenRotation rotation;
  std::vector<Orientation> heard;
  // The listener is set before the first step, so no turn of the walk can be missed.
  rotation.setListener([&](Orientation o) { heard.push_back(o); });
  for (const Step& s : GetParam().steps) {
    if (s.kind == Step::Hold) rotation.hold(s.to);
    else rotation.setAutoRotate(s.on);
  }
  EXPECT_EQ(rotation.screen(), GetParam().screen);
  EXPECT_EQ(heard, GetParam().heard);
}

using O = Orientation;
// In OnAgainCatchesUpWithTheHand the hold to the left is remembered while the screen stays
// Upright, and switching rotation on applies it as one turn. In
// TurnedAndTurnedBackWhileOffIsNoTurn the last hold equals the screen again, so switching on has
// nothing to tell.
INSTANTIATE_TEST_SUITE_P(
    Walks, ScreenRotationWalk,
    testing::Values(
        Walk{"TurnsWithTheHand", {hold(O::RotatedRight), hold(O::RotatedLeft), hold(O::UpsideDown)},
             O::UpsideDown, {O::RotatedRight, O::RotatedLeft, O::UpsideDown}},
        Walk{"HoldingItWhereItIsChangesNothing", {hold(O::Upright)}, O::Upright, {}},
        Walk{"FlatOnATableIsNoTurn", {hold(O::RotatedLeft), hold(O::Unknown)}, O::RotatedLeft, {O::RotatedLeft}},
        Walk{"OffHoldsTheScreen", {autoRotate(false), hold(O::RotatedLeft)}, O::Upright, {}},
        Walk{"OnAgainCatchesUpWithTheHand", {autoRotate(false), hold(O::RotatedLeft), autoRotate(true)},
             O::RotatedLeft, {O::RotatedLeft}},
        // An Unknown reading while off does not make the screen forget how the device is held.
        Walk{"OnAgainAfterAnUnknownReadingKeepsTheLastHold",
             {autoRotate(false), hold(O::RotatedLeft), hold(O::Unknown), autoRotate(true)}, O::RotatedLeft,
             {O::RotatedLeft}},
        Walk{"TurnedAndTurnedBackWhileOffIsNoTurn",
             {autoRotate(false), hold(O::RotatedLeft), hold(O::Upright), autoRotate(true)}, O::Upright, {}}),
    [](const testing::TestParamInfo<Walk>& info) { return info.param.name; });

TEST(ScreenRotation, ScreenHandlersRunInOrderBeforeTheListener) {
  ScreenRotation rotation;
  std::vector<std::string> order;
  rotation.addScreenHandler([&](Orientation) { order.push_back("window"); });
  rotation.addScreenHandler([&](Orientation) { order.push_back("stage"); });
  rotation.setListener([&](Orientation) { order.push_back("app"); });
  // hold returns whether the screen turned. The second call repeats the orientation and returns
  // false, and the order below has three entries, not six, because no handler ran for it.
  EXPECT_TRUE(rotation.hold(Orientation::RotatedLeft));
  EXPECT_FALSE(rotation.hold(Orientation::RotatedLeft));
  EXPECT_EQ(order, (std::vector<std::string>{"window", "stage", "app"}));
}

}  // namespace
}  // namespace rt
