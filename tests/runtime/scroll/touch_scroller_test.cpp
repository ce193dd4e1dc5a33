// runtime/scroll/touch_scroller: a list on the stage scrolled by touches and the wheel.
// Drags, flings, taps that reach the items, the visible area's clip, and bounds that follow the
// items.
#include "runtime/scroll/touch_scroller.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/headless/rig/harness.h"

namespace rt {
namespace {

// A list of items 200 px high with 10 px gaps, in a visible area 1200 px high at y 300.
constexpr double kTop = 300;
constexpr double kVisible = 1200;
constexpr double kItem = 200;
// From the top of one item to the top of the next: the height of 200 and the gap of 10.
constexpr double kPitch = 210;
constexpr double kX = 540;

// The last item has no gap after it. 20 items are 19 x 210 + 200 = 4190 high, and with 1200
// visible the list can scroll to 2990.
double contentHeight(int items) { return (items - 1) * kPitch + kItem; }

class TouchScrollerTest : public ::testing::Test {
 protected:
  // The scroller is made around content that already has its items, and its view is then moved
  // down to kTop. Screen positions in the tests are therefore kTop plus the place in the list,
  // less the scroll position.
  void build(int items, TouchScrollerSettings settings = {}) {
    for (int i = 0; i < items; ++i) addItem();
    scroller = std::make_unique<TouchScroller>(h.runtime().schedulerPtr(), content, 1080, kVisible,
                                               settings);
    scroller->view()->setY(kTop);
    h.stage().addChild(scroller->view());
  }

  void addItem() {
    auto item = std::make_shared<Shape>();
    // Counted before the item is added, so that a later call carries on after the last index and
    // the new item lands below the others.
    const int index = int(content->numChildren());
    item->fillRect({0, 0, 1080, kItem}, 0x336699);
    item->setY(index * kPitch);
    item->setName("item" + std::to_string(index));
    // Both the index and the fixture are captured, so ups tells which item heard the touch and in
    // what order.
    handles.push_back(
        item->addListener(EventType::TouchUp, [this, index](Event&) { ups.push_back(index); }));
    content->addChild(item);
  }

  // A finger down at (kX, y), moved by dy in input events stepMs apart, held still for
  // holdMs, then lifted.
  void swipe(double y, double dy, double ms, double stepMs, double holdMs = 0) {
    h.touchDownAt(kX, y);
    // The small tolerance keeps the last move when steps such as 1000 / 60 add up to slightly more
    // than ms. 200 ms are 12 of these steps, and the twelfth must still reach the full dy.
    for (double t = stepMs; t <= ms + 1e-9; t += stepMs) {
      h.advance(stepMs);
      h.touchMoveTo(kX, y + dy * t / ms);
    }
    h.advance(holdMs);
    h.touchUpAt(kX, y + dy);
  }

  double position() const { return scroller->scrollPosition(); }

  headless::Harness h;
  std::shared_ptr<Sprite> content = std::make_shared<Sprite>();
  // Declared after the harness and the content, so it is destroyed before them: it works on the
  // harness's scheduler and moves the content.
  std::unique_ptr<TouchScroller> scroller;
  std::vector<ListenerHandle> handles;
  std::vector<int> ups;  // the items that heard a touch-up
};

TEST_F(TouchScrollerTest, ADragMovesTheListWithTheFinger) {
  build(20);
  h.touchDownAt(kX, 900);
  for (int step = 1; step <= 10; ++step) {
    h.advance(16);
    h.touchMoveTo(kX, 900 - 40 * step);
  }
  EXPECT_TRUE(scroller->moving());
  // Ten moves of 40 px are 400, less the 7 of the hold area. The content is placed at the negative
  // of the scroll position, so that it goes up as the position grows.
  EXPECT_DOUBLE_EQ(position(), 400 - 7);  // from the edge of the hold area on
  EXPECT_DOUBLE_EQ(content->y(), -(400 - 7));
  h.advance(200);  // the finger stops before it lifts: no glide
  h.touchUpAt(kX, 500);
  h.advance(500);
  EXPECT_FALSE(scroller->moving());
  EXPECT_DOUBLE_EQ(position(), 400 - 7);
  EXPECT_TRUE(ups.empty());
}

TEST_F(TouchScrollerTest, AFlingGlidesOnAndRestsWithinBoundsAtBothEnds) {
  build(20);
  const double bottom = contentHeight(20) - kVisible;
  h.drag("item5", 0, -600, 100);
  ASSERT_TRUE(scroller->moving());
  double last = position();
  // 150 frames are 2500 ms, more than the 2 s a glide can last, so the list must be at rest after
  // the loop. Comparing with the last position shows that it never turns back at the bound.
  for (int frame = 0; frame < 150; ++frame) {
    h.advance(1000.0 / 60);
    EXPECT_GE(position(), last);
    EXPECT_LE(position(), bottom);
    last = position();
  }
  EXPECT_FALSE(scroller->moving());
  EXPECT_DOUBLE_EQ(position(), bottom);
  EXPECT_DOUBLE_EQ(content->y(), -bottom);

  // The way back is just long enough: the finger takes the list from 2990 to 2397, and its 6 px/ms
  // glide 2400 further, which is clamped at 0.
  swipe(400, 600, 100, 1000.0 / 60);
  h.advance(2500);
  EXPECT_FALSE(scroller->moving());
  EXPECT_DOUBLE_EQ(position(), 0);
  EXPECT_TRUE(ups.empty());
}

struct TouchCase {
  std::string name;
  double dy;
  bool tap;
};
void PrintTo(const TouchCase& c, std::ostream* os) { *os << c.name; }

class TapOrDrag : public TouchScrollerTest, public ::testing::WithParamInterface<TouchCase> {};

// The finger lands on the item at 630..830 in the list.
TEST_P(TapOrDrag, OnlyATouchWithinTheHoldAreaReachesTheItem) {
  const TouchCase& c = GetParam();
  build(20);
  // The finger rests for 300 ms before it lifts, so that even the longest drag ends without a
  // glide and the position shows the drag alone.
  swipe(kTop + 700, c.dy, 200, 1000.0 / 60, 300);
  h.advance(100);
  EXPECT_EQ(ups, c.tap ? std::vector<int>{3} : std::vector<int>{});
  // Both sides are true for a tap and false for a drag: a touch either reaches the item or moves
  // the list, never both.
  EXPECT_EQ(position() == 0, c.tap);
  EXPECT_FALSE(scroller->moving());
}

INSTANTIATE_TEST_SUITE_P(
    TouchScroller, TapOrDrag,
    ::testing::Values(TouchCase{"WobbleOf5Up", -5, true}, TouchCase{"WobbleOf5Down", 5, true},
                      TouchCase{"MoveOf7", -7, true}, TouchCase{"DragOf9", -9, false},
                      TouchCase{"DragOf60", -60, false}),
    [](const ::testing::TestParamInfo<TouchCase>& info) { return info.param.name; });

TEST_F(TouchScrollerTest, ATouchOnAGlidingListStopsItAndIsNoTap) {
  build(20);
  swipe(1400, -600, 100, 1000.0 / 60);
  h.advance(200);
  // The list is still gliding here, 200 ms after the release. The touch must hold it at this very
  // place, and lifting the finger must neither send it on nor count as a tap on the item below.
  const double caught = position();
  h.touchDownAt(kX, 1000);
  h.advance(300);
  EXPECT_DOUBLE_EQ(position(), caught);
  h.touchUpAt(kX, 1000);
  h.advance(1000);
  EXPECT_DOUBLE_EQ(position(), caught);
  EXPECT_TRUE(ups.empty());
}

TEST_F(TouchScrollerTest, TheWheelScrollsTwoLinesANotchAndClamps) {
  build(20);
  h.wheel(kX, 900, 3);
  // Three notches are 240 px, so one notch is 80.
  EXPECT_DOUBLE_EQ(position(), 240);
  h.wheel(kX, 900, -1);
  EXPECT_DOUBLE_EQ(position(), 160);
  // The list is scrolled by 160, so its place 205 shows at kTop + 45. That is in the gap between
  // 200 and 210, where no item lies, and the wheel has to work there too.
  h.wheel(kX, kTop + 205 - 160, 1);  // over the gap under the first item
  EXPECT_DOUBLE_EQ(position(), 240);
  h.wheel(kX, kTop - 50, 5);  // above the visible area
  EXPECT_DOUBLE_EQ(position(), 240);
  h.wheel(kX, 900, -100);
  EXPECT_DOUBLE_EQ(position(), 0);
  h.wheel(kX, 900, 1000);
  EXPECT_DOUBLE_EQ(position(), contentHeight(20) - kVisible);
  EXPECT_DOUBLE_EQ(content->y(), -position());
}

// moved is the 300 px of the finger less the hold area, or nothing when the touch falls through
// the gap.
struct BackgroundCase {
  std::string name;
  bool virtualBackground;
  double moved;
};
void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

class VirtualBackground : public TouchScrollerTest,
                          public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(VirtualBackground, TakesDragsBetweenTheItems) {
  // The setting decides only about the empty places: a touch there has no item under it to start a
  // drag from.
  TouchScrollerSettings settings;
  settings.virtualBackground = GetParam().virtualBackground;
  build(20, settings);
  swipe(kTop + 205, -300, 300, 1000.0 / 60, 200);  // up from the gap under the first item
  EXPECT_DOUBLE_EQ(position(), GetParam().moved);
}

INSTANTIATE_TEST_SUITE_P(TouchScroller, VirtualBackground,
                         ::testing::Values(BackgroundCase{"On", true, 300 - 7},
                                           BackgroundCase{"Off", false, 0}),
                         [](const ::testing::TestParamInfo<BackgroundCase>& info) {
                           return info.param.name;
                         });

TEST_F(TouchScrollerTest, AContentThatFitsDoesNotMove) {
  // Three items are 620 high and fit in 1200, so the bound is 0 and the drag, the wheel and
  // scrollTo must all leave the list at the top.
  build(3);
  swipe(kTop + 100, -500, 100, 1000.0 / 60);
  h.advance(2500);
  h.wheel(kX, kTop + 100, 10);
  scroller->scrollTo(100);
  EXPECT_DOUBLE_EQ(position(), 0);
  EXPECT_DOUBLE_EQ(content->y(), 0);
}

TEST_F(TouchScrollerTest, TheBoundsFollowItemsAddedAndRemoved) {
  build(5);
  for (int i = 0; i < 10; ++i) addItem();
  // The scroller is not told about the new items. The 20 ms let more than one refresh of 1000 / 60
  // ms go by, after which the bound is that of 15 items: 3140 - 1200 = 1940.
  h.advance(20);
  h.wheel(kX, 900, 1000);
  EXPECT_DOUBLE_EQ(position(), contentHeight(15) - kVisible);
  // Without items the bound falls to 0, and the list must come back from 1940 by itself.
  content->removeChildren();
  h.advance(20);
  EXPECT_DOUBLE_EQ(position(), 0);
  EXPECT_DOUBLE_EQ(content->y(), 0);
}

TEST_F(TouchScrollerTest, TheVisibleAreaClipsDrawingAndTouches) {
  build(20);
  scroller->scrollTo(250);  // the second item now spans 260..460 on screen, cut at 300
  ASSERT_TRUE(scroller->view()->clip().has_value());
  EXPECT_DOUBLE_EQ(scroller->view()->clip()->height, kVisible);
  // The second item reaches up to 260, so 280 would hit it if the view did not cut it off at 300.
  h.touchDownAt(kX, 280);
  h.touchUpAt(kX, 280);
  EXPECT_TRUE(ups.empty());
  h.touchDownAt(kX, 350);
  h.touchUpAt(kX, 350);
  EXPECT_EQ(ups, std::vector<int>{1});

  scroller->setVisibleSize(1080, 600);
  // The view now ends at 300 + 600 = 900. This touch at 1000 would be on the fifth item, which
  // spans 840 to 1040 in the list, but it lies outside and no item hears it.
  h.touchDownAt(kX, kTop + 700);
  h.touchUpAt(kX, kTop + 700);
  EXPECT_EQ(ups, std::vector<int>{1});
  // A smaller visible area leaves more to scroll: the bound grows from 2990 to 4190 - 600 = 3590.
  h.wheel(kX, 600, 1000);
  EXPECT_DOUBLE_EQ(position(), contentHeight(20) - 600);
}

struct RateCase {
  std::string name;
  double stepMs;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class InputRate : public TouchScrollerTest, public ::testing::WithParamInterface<RateCase> {};

// The finger moves 400 px up in 160 ms (2.5 px/ms): 393 px of drag and a 1000 px glide.
TEST_P(InputRate, DoesNotChangeWhereAFlingComesToRest) {
  build(20);
  // With steps of 40 ms the finger is seen only four times, with steps of 4 ms forty times. The
  // release speed must come out the same, or the glide would end elsewhere.
  swipe(1400, -400, 160, GetParam().stepMs);
  h.advance(2500);
  EXPECT_NEAR(position(), 393 + 1000, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(TouchScroller, InputRate,
                         ::testing::Values(RateCase{"Every4ms", 4}, RateCase{"Every10ms", 10},
                                           RateCase{"Every20ms", 20}, RateCase{"Every40ms", 40}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           return info.param.name;
                         });

TEST_F(TouchScrollerTest, WithTouchDragOffOnlyTheWheelScrolls) {
  TouchScrollerSettings settings;
  settings.touchDrag = false;
  build(20, settings);
  swipe(kTop + 700, -300, 200, 1000.0 / 60);
  EXPECT_DOUBLE_EQ(position(), 0);
  // The finger went down on item 3 and lifted 300 px higher, at 400 in the list, where item 1
  // spans 210 to 410. The touch-up goes to what is under the finger at that moment.
  EXPECT_EQ(ups, std::vector<int>{1});  // the finger lifted over an item higher up
  h.wheel(kX, 900, 1);
  EXPECT_DOUBLE_EQ(position(), 80);
}

TEST_F(TouchScrollerTest, AViewThatOutlivesItsScrollerIgnoresTouches) {
  build(20);
  swipe(1400, -600, 100, 1000.0 / 60);
  // The scroller goes while its glide is under way, and the stage still holds the view with the
  // items. Neither the glide nor a later touch or wheel step may move the content or reach into
  // the destroyed scroller.
  scroller.reset();
  const double where = content->y();
  h.advance(500);
  swipe(1400, -300, 100, 1000.0 / 60);
  h.wheel(kX, 900, 3);
  h.advance(500);
  EXPECT_DOUBLE_EQ(content->y(), where);
}

}  // namespace
}  // namespace rt
