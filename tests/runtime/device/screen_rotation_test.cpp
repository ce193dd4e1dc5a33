// runtime/device/screen_rotation: the orientation machine of the desktop and the tests' device.
#include "runtime/device/screen_rotation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rt {
namespace {

// Replays short scripts of hand movements, locks and switches on a ScreenRotation and compares
// where the screen ends and which turns the listener heard. The scripts are data: small factories
// make the steps, and one parameterised test plays them in order on a fresh machine. Two separate
// tests cover what such a script cannot express, the order of the callbacks and the values the
// machine reports about itself.
struct Step {
  enum Kind { Hold, AutoRotate, Lock } kind;
  Orientation to = Orientation::Unknown;  // Hold, Lock
  bool on = true;                         // AutoRotate
};

// The factories fill all three fields, giving the one their kind does not use a neutral value that
// the test does not read.
Step hold(Orientation to) { return {Step::Hold, to, true}; }
Step autoRotate(bool on) { return {Step::AutoRotate, Orientation::Unknown, on}; }
Step lock(Orientation to) { return {Step::Lock, to, true}; }

// The final screen alone would not tell a turn there and back from no turn at all, so the whole
// sequence heard is compared too. An empty list means that the listener must stay silent.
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
  // Set before the first step, so that the first turn is heard as well.
  rotation.setListener([&](Orientation o) { heard.push_back(o); });
  for (const Step& s : GetParam().steps) {
    // The last branch takes whatever is neither Hold nor Lock, so a new kind of step needs a
    // branch of its own.
    if (s.kind == Step::Hold)
      rotation.hold(s.to);
    else if (s.kind == Step::Lock)
      rotation.lock(s.to);
    else
      rotation.setAutoRotate(s.on);
  }
  EXPECT_EQ(rotation.screen(), GetParam().screen);
  EXPECT_EQ(heard, GetParam().heard);
}

using O = Orientation;
// The walks rely on a new machine being upright with rotation on. In
// TurnedAndTurnedBackWhileOffIsNoTurn the hand goes left and back while the screen stays, so
// switching on finds both upright and reports nothing.
INSTANTIATE_TEST_SUITE_P(
    Walks, ScreenRotationWalk,
    testing::Values(
        Walk{"TurnsWithTheHand",
             {hold(O::RotatedRight), hold(O::RotatedLeft), hold(O::UpsideDown)},
             O::UpsideDown,
             {O::RotatedRight, O::RotatedLeft, O::UpsideDown}},
        Walk{"HoldingItWhereItIsChangesNothing", {hold(O::Upright)}, O::Upright, {}},
        Walk{"FlatOnATableIsNoTurn",
             {hold(O::RotatedLeft), hold(O::Unknown)},
             O::RotatedLeft,
             {O::RotatedLeft}},
        Walk{"OffHoldsTheScreen", {autoRotate(false), hold(O::RotatedLeft)}, O::Upright, {}},
        Walk{"OnAgainCatchesUpWithTheHand",
             {autoRotate(false), hold(O::RotatedLeft), autoRotate(true)},
             O::RotatedLeft,
             {O::RotatedLeft}},
        // An Unknown reading while off does not make the screen forget how the device is held.
        Walk{"OnAgainAfterAnUnknownReadingKeepsTheLastHold",
             {autoRotate(false), hold(O::RotatedLeft), hold(O::Unknown), autoRotate(true)},
             O::RotatedLeft,
             {O::RotatedLeft}},
        Walk{"TurnedAndTurnedBackWhileOffIsNoTurn",
             {autoRotate(false), hold(O::RotatedLeft), hold(O::Upright), autoRotate(true)},
             O::Upright,
             {}},
        // A screen that must be read upright: it turns back at once and stays while the hand turns.
        Walk{"LockTurnsASidewaysScreenUpright",
             {hold(O::RotatedLeft), lock(O::Upright), hold(O::RotatedRight)},
             O::Upright,
             {O::RotatedLeft, O::Upright}},
        Walk{"LockWhereItIsIsNoTurn", {lock(O::Upright), hold(O::RotatedLeft)}, O::Upright, {}},
        Walk{"OnAfterALockCatchesUpWithTheHand",
             {lock(O::Upright), hold(O::RotatedLeft), autoRotate(true)},
             O::RotatedLeft,
             {O::RotatedLeft}},
        Walk{"OffAfterALockKeepsItsTurn",
             {lock(O::Upright), hold(O::RotatedLeft), autoRotate(false)},
             O::Upright,
             {}},
        Walk{"ALockToUnknownKeepsTheScreen",
             {hold(O::RotatedLeft), lock(O::Unknown)},
             O::RotatedLeft,
             {O::RotatedLeft}}),
    [](const testing::TestParamInfo<Walk>& info) { return info.param.name; });

TEST(ScreenRotation, ScreenHandlersRunInOrderBeforeTheListener) {
  ScreenRotation rotation;
  std::vector<std::string> order;
  rotation.addScreenHandler([&](Orientation) { order.push_back("window"); });
  rotation.addScreenHandler([&](Orientation) { order.push_back("stage"); });
  rotation.setListener([&](Orientation) { order.push_back("app"); });
  EXPECT_TRUE(rotation.hold(Orientation::RotatedLeft));
  // Holding it the same way again is no turn: the call returns false and runs no callback, which
  // is why the order below has three entries and not six.
  EXPECT_FALSE(rotation.hold(Orientation::RotatedLeft));
  EXPECT_EQ(order, (std::vector<std::string>{"window", "stage", "app"}));
}

TEST(ScreenRotation, ALockSwitchesAutomaticRotationOff) {
  // The starting orientation counts as the way the device is held. The lock turns only the screen,
  // so switching rotation on brings RotatedRight back without another hold.
  ScreenRotation rotation(Orientation::RotatedRight);
  rotation.lock(Orientation::Upright);
  EXPECT_FALSE(rotation.autoRotate());
  EXPECT_EQ(rotation.held(), Orientation::RotatedRight);
  rotation.setAutoRotate(true);
  EXPECT_TRUE(rotation.autoRotate());
  EXPECT_EQ(rotation.screen(), Orientation::RotatedRight);
}

}  // namespace
}  // namespace rt
