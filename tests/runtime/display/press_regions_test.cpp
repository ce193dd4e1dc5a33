// runtime/display/press_regions: where a touch-down lands, from the measured list.
#include "runtime/display/press_regions.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "runtime/display/stage.h"

namespace rt {
namespace {

std::shared_ptr<Shape> box(Rect r, const std::string& name) {
  auto s = std::make_shared<Shape>();
  s->fillRect({0, 0, r.width, r.height}, 0);
  s->setX(r.x);
  s->setY(r.y);
  s->setName(name);
  return s;
}

// stage > screen (scaled, moved) > window (a clip) > holder (moved inside it) > three keys,
// a black one on top of two white ones, a touchable mark over one of them and an overlay that
// takes no touches; over the window, on the screen, a menu that shows and hides.
class PressRegionsTest : public ::testing::Test {
 protected:
  PressRegionsTest() {
    screen->setScaleX(1.5);
    screen->setScaleY(1.25);
    screen->setX(10);
    screen->setY(20);
    window->setClip(Rect{5, 0, 170, 190});
    holder->setX(-20);
    holder->addChild(white1);
    holder->addChild(white2);
    holder->addChild(black);
    holder->addChild(mark);
    overlay->setMouseEnabled(false);
    holder->addChild(overlay);
    window->addChild(holder);
    screen->addChild(window);
    menu->setVisible(false);
    screen->addChild(menu);
    stage->addChild(screen);
    regions.measure();
  }

  // The id of the key the hit test lands on, kNoTarget off the keys.
  int hitKey(Point p) {
    DisplayObject* hit = stage->hitTest(p);
    for (DisplayObject* o = hit; o; o = o->parent()) {
      if (o == white1.get()) return 1;
      if (o == white2.get()) return 2;
      if (o == black.get()) return 3;
    }
    return PressRegions::kNoTarget;
  }

  // Over a grid of the whole stage, off the round numbers: wherever the list names a key, the
  // hit test lands on it.
  void expectAgreement(const std::string& when) {
    for (double y = 0.31; y < 400; y += 3.7) {
      for (double x = 0.53; x < 400; x += 4.1) {
        int listed = regions.targetAt({x, y}, *stage);
        if (listed != PressRegions::kNoTarget) {
          ASSERT_EQ(listed, hitKey({x, y})) << when << " at " << x << "," << y;
        }
      }
    }
  }

  // A point of the holder's own coordinates, on the stage.
  Point onStage(double x, double y) { return holder->localToGlobal({x, y}); }

  std::shared_ptr<Stage> stage = std::make_shared<Stage>(400, 400);
  std::shared_ptr<Sprite> screen = std::make_shared<Sprite>();
  std::shared_ptr<Sprite> window = std::make_shared<Sprite>();
  std::shared_ptr<Sprite> holder = std::make_shared<Sprite>();
  std::shared_ptr<Shape> white1 = box({0, 0, 100, 200}, "white1");
  std::shared_ptr<Shape> white2 = box({100, 0, 100, 200}, "white2");
  std::shared_ptr<Shape> black = box({80, 0, 40, 120}, "black");
  std::shared_ptr<Shape> mark = box({150, 150, 20, 20}, "mark");
  std::shared_ptr<Shape> overlay = box({0, 0, 200, 200}, "overlay");
  std::shared_ptr<Shape> menu = box({120, 0, 60, 60}, "menu");
  PressRegions regions{*holder, {{white1.get(), 1}, {white2.get(), 2}, {black.get(), 3}}};
};

TEST_F(PressRegionsTest, TheListNamesTheTopmostKeyWhereTheHitTestLandsAndNothingElse) {
  expectAgreement("menu hidden");
  EXPECT_EQ(regions.targetAt(onStage(50, 150), *stage), 1);
  EXPECT_EQ(regions.targetAt(onStage(100, 60), *stage), 3) << "the black key lies on top";
  EXPECT_EQ(regions.targetAt(onStage(130, 150), *stage), 2);
  EXPECT_EQ(regions.targetAt(onStage(160, 160), *stage), PressRegions::kNoTarget) << "the mark";
  EXPECT_EQ(regions.targetAt(onStage(22, 100), *stage), PressRegions::kNoTarget)
      << "left of the window's clip";
  EXPECT_EQ(regions.targetAt(onStage(197, 100), *stage), PressRegions::kNoTarget)
      << "right of the window's clip";
}

TEST_F(PressRegionsTest, WhatShowsOverTheKeysCountsOnceMeasured) {
  menu->setVisible(true);
  regions.measure();
  expectAgreement("menu shown");
  EXPECT_EQ(regions.targetAt(onStage(150, 30), *stage), PressRegions::kNoTarget) << "the menu";
  EXPECT_EQ(regions.targetAt(onStage(150, 100), *stage), 2) << "below the menu";
  menu->setVisible(false);
  regions.measure();
  EXPECT_EQ(regions.targetAt(onStage(150, 30), *stage), 2);
}

TEST_F(PressRegionsTest, ANearEdgeIsLeftToTheHitTest) {
  EXPECT_EQ(regions.targetAt(onStage(50.1, 150), *stage), 1);
  EXPECT_EQ(regions.targetAt(onStage(100, 150), *stage), PressRegions::kNoTarget);
  EXPECT_EQ(regions.targetAt(onStage(80.0000001, 60), *stage), PressRegions::kNoTarget);
}

TEST_F(PressRegionsTest, NothingIsListedUnlessTheScreenIsShownOnTopOfTheStage) {
  const Point onWhite = onStage(50, 150);
  auto cover = box({0, 0, 400, 400}, "cover");
  stage->addChild(cover);
  EXPECT_EQ(regions.targetAt(onWhite, *stage), PressRegions::kNoTarget) << "covered";
  stage->removeChild(cover.get());
  window->setVisible(false);
  EXPECT_EQ(regions.targetAt(onWhite, *stage), PressRegions::kNoTarget) << "hidden";
  window->setVisible(true);
  window->setMouseChildren(false);
  EXPECT_EQ(regions.targetAt(onWhite, *stage), PressRegions::kNoTarget) << "taken as a whole";
  window->setMouseChildren(true);
  stage->removeChild(screen.get());
  EXPECT_EQ(regions.targetAt(onWhite, *stage), PressRegions::kNoTarget) << "off the stage";
  stage->addChild(screen);
  EXPECT_EQ(regions.targetAt(onWhite, *stage), 1);
}

}  // namespace
}  // namespace rt
