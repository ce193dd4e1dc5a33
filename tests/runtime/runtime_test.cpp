// runtime/runtime: the main loop draws a frame only when something that shows changed.
// Otherwise it sleeps until its next timer.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/headless/rig/harness.h"
#include "runtime/scroll/touch_scroller.h"

namespace rt::headless {
namespace {

// A still screen: a box, a clip of three frames and a text.
class Redraw : public testing::Test {
 public:
  // The first frame is drawn here, before a test starts counting, so that framesAfter sees only
  // what its own change causes.
  Redraw() {
    box->fillRect({0, 0, 100, 100}, 0x336699);
    clip->setTotalFrames(3);
    text->setText("Olá");
    h.stage().addChild(box);
    h.stage().addChild(clip);
    h.stage().addChild(text);
    h.advance(100);  // the first frame shows the screen
  }
  // Frames drawn over `ms` after `change`.
  std::uint64_t framesAfter(const std::function<void()>& change, double ms = 500) {
    // The counter runs on from the start of the runtime, so only the difference belongs to this
    // change.
    const std::uint64_t before = h.runtime().framesDrawn();
    change();
    h.advance(ms);
    return h.runtime().framesDrawn() - before;
  }

  // The harness has to stay the first member: members are initialised in the order they are
  // declared, and text takes its text engine from h. It is also destroyed last, after the test's
  // own references to the shapes.
  Harness h;
  std::shared_ptr<Shape> box = std::make_shared<Shape>();
  std::shared_ptr<MovieClip> clip = std::make_shared<MovieClip>();
  std::shared_ptr<TextField> text = std::make_shared<TextField>(h.runtime().textEngine());
};

TEST_F(Redraw, AStillScreenDrawsNothingAndSleepsUntilItsTimer) {
  EXPECT_EQ(framesAfter([] {}, 5000), 0u);
  bool fired = false;
  Subscription timer = h.runtime().scheduler().after(3000, [&] { fired = true; });
  // Nothing is due before the timer: the loop does not wake 60 times a second meanwhile.
  EXPECT_DOUBLE_EQ(h.runtime().nextWakeMs(), h.runtime().now() + 3000);
  h.advance(3000);
  EXPECT_TRUE(fired);
}

// The change takes the fixture as an argument because the list of cases is built before any
// fixture exists. For the same reason the fixture's members are public.
struct Change {
  std::string name;
  std::function<void(Redraw&)> apply;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one in Redraw.
class EachChange : public Redraw, public testing::WithParamInterface<Change> {};

TEST_P(EachChange, DrawsExactlyOneFrame) {
  // The default 500 ms have room for some 30 refreshes, so a count of one also shows that the
  // drawing stops again.
  EXPECT_EQ(framesAfter([this] { GetParam().apply(*this); }), 1u);
}

// ChildOfAChildAdded needs the change to reach the stage from one level down, and
// ManyChangesInOneTurn makes three changes before the clock moves and still expects a single
// frame.
INSTANTIATE_TEST_SUITE_P(
    Changes, EachChange,
    testing::Values(Change{"Position", [](Redraw& r) { r.box->setX(10); }},
                    Change{"Visibility", [](Redraw& r) { r.box->setVisible(false); }},
                    Change{"Drawing",
                           [](Redraw& r) {
                             r.box->fillRect({0, 0, 5, 5}, 0xFF0000);
                           }},
                    Change{"ClipFrame", [](Redraw& r) { r.clip->gotoAndStop(2); }},
                    Change{"Text", [](Redraw& r) { r.text->setText("Tchau"); }},
                    Change{"ChildAdded",
                           [](Redraw& r) { r.h.stage().addChild(std::make_shared<Sprite>()); }},
                    Change{"ChildRemoved", [](Redraw& r) { r.h.stage().removeChild(r.box.get()); }},
                    Change{"ChildOfAChildAdded",
                           [](Redraw& r) { r.clip->addChild(std::make_shared<Shape>()); }},
                    Change{"TurnedScreen", [](Redraw& r) { r.h.rotate(Orientation::RotatedLeft); }},
                    Change{"ManyChangesInOneTurn",
                           [](Redraw& r) {
                             r.box->setY(5);
                             r.text->setText("Oi");
                             r.clip->gotoAndStop(3);
                           }}),
    [](const testing::TestParamInfo<Change>& info) { return info.param.name; });

TEST_F(Redraw, WhatDoesNotShowDrawsNothing) {
  EXPECT_EQ(framesAfter([this] { box->setX(box->x()); }), 0u);  // the same value again
  EXPECT_EQ(framesAfter([this] { text->setText("Olá"); }), 0u);
  EXPECT_EQ(framesAfter([this] { clip->gotoAndStop(1); }), 0u);  // the frame it shows
  // This sprite is never added to the stage, so a child added to it has nothing on the screen to
  // change.
  auto offStage = std::make_shared<Sprite>();
  EXPECT_EQ(framesAfter([&] { offStage->addChild(std::make_shared<Shape>()); }), 0u);
}

TEST_F(Redraw, ASlideDrawsEveryRefreshWhileItRunsAndNothingAfter) {
  // 1000 ms at 60 refreshes a second are 60 frames. The slide lasts just as long, so the box must
  // be at its end value when the count is taken.
  EXPECT_EQ(
      framesAfter([this] { h.runtime().tweens().slide(box, Property::X, 1080, 0, 1000); }, 1000),
      60u);
  EXPECT_DOUBLE_EQ(box->x(), 0);
  EXPECT_EQ(framesAfter([] {}, 2000), 0u);
}

TEST_F(Redraw, APlayingClipDrawsEveryRefreshUntilItStops) {
  // The script stops the clip on its last frame. The count stays at 2 although 1000 ms hold some
  // 60 refreshes.
  clip->setFrameScript(3, [this] { clip->stop(); });
  EXPECT_EQ(framesAfter([this] { clip->play(); }, 1000), 2u);  // frames 2 and 3, then still
  EXPECT_EQ(clip->currentFrame(), 3);
}

TEST_F(Redraw, AScrolledListDrawsWhileItGlidesAndNothingOnceAtRest) {
  // The 30 items reach down to 29 x 210 + 200 = 6290, far beyond the 1600 visible, so the fling
  // has room to glide.
  auto items = std::make_shared<Sprite>();
  for (int i = 0; i < 30; ++i) {
    auto item = std::make_shared<Shape>();
    item->fillRect({0, 0, 1080, 200}, 0x203040);
    item->setY(i * 210);
    items->addChild(item);
  }
  TouchScroller scroller(h.runtime().schedulerPtr(), items, 1080, 1600);
  h.stage().addChild(scroller.view());
  EXPECT_EQ(framesAfter([] {}, 1000), 1u);  // the list is shown once
  // The drag finds its target by name. Item 5 lies at 1050 to 1250 and so is in view before the
  // list is scrolled.
  items->childAt(5)->setName("item5");
  h.drag("item5", 0, -600, 100);
  EXPECT_GT(framesAfter([] {}, 3000), 20u);  // the glide
  EXPECT_FALSE(scroller.moving());
  EXPECT_EQ(framesAfter([] {}, 3000), 0u);
}

TEST_F(Redraw, AnInputChangeIsDrawnOnTheNextRefresh) {
  // 1234 ms are not a whole number of refreshes of 1000 / 60 ms. The change falls between two of
  // them and may wait for one refresh at most.
  h.advance(1234);  // a still spell off the refresh beat
  box->setX(20);
  const double changedAt = h.runtime().now();
  EXPECT_LE(h.runtime().nextWakeMs() - changedAt, 1000.0 / 60);
}

}  // namespace
}  // namespace rt::headless
