// runtime/display/display (display_object, movie_clip, text_field): the display tree.
// Children, hit tests, sizes under scales and clips, cached bounds, movie clip frames, text
// field boxes.
#include "runtime/display/display.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/display/stage.h"

#include "tests/support/fixed_text_engine.h"

namespace rt {
namespace {

// Builds small display trees and checks what they report: sizes, children, touch targets and the
// frames of movie clips. Expected values are mostly worked out by hand from the positions and
// scales set in the test. Where the tree keeps results between calls, as with bounds and the
// lookup in long lists, a slow helper works out the same answer by visiting each child, and the
// two must agree after every change. Those tests ask once before each change, so that a result
// kept too long would show.
std::shared_ptr<Shape> rectShape(double x, double y, double w, double h,
                                 const std::string& name = "") {
  auto s = std::make_shared<Shape>();
  s->fillRect({x, y, w, h}, 0xFF0000);
  s->setName(name);
  return s;
}

// The sprite shares ownership of the child. Tests keep their own pointer to it, which lets them
// change a nested object later without looking it up. The name goes to the sprite, not to the
// child.
std::shared_ptr<Sprite> spriteWith(DisplayObjectPtr child, const std::string& name = "") {
  auto s = std::make_shared<Sprite>();
  s->setName(name);
  s->addChild(std::move(child));
  return s;
}

TEST(Size, SettingOneDirectionChangesOnlyItsScale) {
  auto item = spriteWith(rectShape(0, 0, 500, 250));
  // The scale is the wanted size over the unscaled one: 1080 / 500 = 2.16. The height of 540 set
  // below gives 540 / 250, the same factor, and must leave the width alone.
  item->setWidth(1080);
  EXPECT_DOUBLE_EQ(item->width(), 1080);
  EXPECT_DOUBLE_EQ(item->height(), 250);
  EXPECT_DOUBLE_EQ(item->scaleX(), 2.16);
  EXPECT_DOUBLE_EQ(item->scaleY(), 1);
  item->setHeight(540);
  EXPECT_DOUBLE_EQ(item->width(), 1080);
  EXPECT_DOUBLE_EQ(item->height(), 540);
}

TEST(Size, ReadsTheDisplayedSizeUnderNestedScales) {
  // outer (scale 2 x 0.5) > inner (scale 3, at 10,20) > a 100 x 40 rectangle at (5, 5)
  auto shape = rectShape(5, 5, 100, 40);
  auto inner = spriteWith(shape);
  inner->setScaleX(3);
  inner->setScaleY(3);
  inner->setX(10);
  inner->setY(20);
  auto outer = spriteWith(inner);
  outer->setScaleX(2);
  outer->setScaleY(0.5);
  outer->setX(100);

  struct Case {
    const DisplayObject* object;
    const DisplayObject* space;
    Rect expected;
  };
  // Each step outwards multiplies by the scale and then adds the position. The shape's x of 5
  // becomes 10 + 3 * 5 = 25 in outer and 100 + 2 * 25 = 150 at the top; its y becomes 20 + 3 * 5 =
  // 35 and then 0.5 * 35 = 17.5. A null space means the coordinates outside the whole tree.
  const std::vector<Case> cases = {
      {shape.get(), shape.get(), {5, 5, 100, 40}},    {shape.get(), inner.get(), {5, 5, 100, 40}},
      {shape.get(), outer.get(), {25, 35, 300, 120}}, {shape.get(), nullptr, {150, 17.5, 600, 60}},
      {inner.get(), outer.get(), {25, 35, 300, 120}}, {outer.get(), nullptr, {150, 17.5, 600, 60}},
  };
  for (const auto& c : cases) {
    Rect b = c.object->boundsIn(c.space);
    EXPECT_DOUBLE_EQ(b.x, c.expected.x);
    EXPECT_DOUBLE_EQ(b.y, c.expected.y);
    EXPECT_DOUBLE_EQ(b.width, c.expected.width);
    EXPECT_DOUBLE_EQ(b.height, c.expected.height);
  }
  EXPECT_DOUBLE_EQ(inner->width(), 300);
  EXPECT_DOUBLE_EQ(outer->width(), 600);
  EXPECT_DOUBLE_EQ(outer->height(), 60);

  outer->setWidth(300);  // halves the outer scale only
  EXPECT_DOUBLE_EQ(outer->scaleX(), 1);
  EXPECT_DOUBLE_EQ(inner->scaleX(), 3);
  // 100 wide, times 3 from inner, times 1 from outer.
  EXPECT_DOUBLE_EQ(shape->boundsIn(nullptr).width, 300);
}

TEST(Size, HiddenChildrenTakeNoRoomAndClipsCut) {
  auto box = std::make_shared<Sprite>();
  box->addChild(rectShape(0, 0, 100, 100));
  auto far = rectShape(400, 0, 100, 100);
  box->addChild(far);
  // The width spans from the first child's left edge to the second one's right edge, so the empty
  // 300 between them counts.
  EXPECT_DOUBLE_EQ(box->width(), 500);
  far->setVisible(false);
  EXPECT_DOUBLE_EQ(box->width(), 100);
  far->setVisible(true);
  // The children together cover 500 x 100, and the clip keeps the 250 x 50 of it that it overlaps.
  box->setClip(Rect{0, 0, 250, 50});
  EXPECT_DOUBLE_EQ(box->width(), 250);
  EXPECT_DOUBLE_EQ(box->height(), 50);
  auto empty = std::make_shared<Sprite>();
  // The content is 0 wide, so no factor can make it 100, and the scale must stay at 1 instead of
  // becoming infinite.
  empty->setWidth(100);  // nothing to size
  EXPECT_DOUBLE_EQ(empty->scaleX(), 1);
}

// What a container's bounds are, measured afresh through the whole subtree.
Rect measuredAfresh(const DisplayObject& object) {
  // Only sprites are taken apart here. Anything else is asked for its own bounds, so this checks
  // what containers keep, not how a leaf measures itself.
  auto sprite = dynamic_cast<const Sprite*>(&object);
  if (!sprite) return object.clippedContentBounds();
  Rect bounds;
  for (const auto& child : sprite->children())
    if (child->visible())
      bounds = unite(bounds, child->localTransform().apply(measuredAfresh(*child)));
  // The clip is in the sprite's own coordinates. It can cut the union directly because each
  // child's bounds were brought into that space first.
  return sprite->clip() ? intersect(bounds, *sprite->clip()) : bounds;
}

// A container's bounds are kept between changes; every change below it, however deep, gives
// them a fresh measure.
TEST(Size, CachedBoundsFollowEveryChangeBelow) {
  auto engine = std::make_shared<testing::FixedTextEngine>();
  auto leaf = rectShape(0, 0, 10, 10);
  auto inner = spriteWith(leaf);
  auto outer = spriteWith(inner);
  auto text = std::make_shared<TextField>(engine);
  // The width stays at 40 while wrapping and auto size let the height follow the text, so a longer
  // text changes the bounds of the container.
  text->setBox(40, 20);
  text->setAutoSize(true);
  text->setWordWrap(true);
  text->setY(100);
  text->setText("a");
  outer->addChild(text);
  auto spare = rectShape(-50, 0, 5, 5);
  // The changes add up, each working on the tree the one before it left. Their order matters: the
  // text grows while inner is hidden, and the check after the loop counts on the leaf's position,
  // the scale and the second rectangle all being in place.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a leaf moves", [&] { leaf->setY(-30); }},
      {"its container scales", [&] { inner->setScaleY(20); }},
      {"a shape grows",
       [&] {
         leaf->fillRect({0, -10, 10, 5}, 1);
       }},
      {"a container is hidden", [&] { inner->setVisible(false); }},
      {"the text gets longer", [&] { text->setText("aaaa bbbb cccc"); }},
      {"a child is added", [&] { outer->addChild(spare); }},
      {"the container is shown again", [&] { inner->setVisible(true); }},
      {"a child is removed", [&] { outer->removeChild(spare.get()); }},
      {"a clip cuts the container",
       [&] {
         outer->setClip(Rect{0, 0, 20, 120});
       }},
  };
  for (const auto& [change, apply] : changes) {
    Rect before = outer->clippedContentBounds();  // measured and kept before the change
    apply();
    Rect got = outer->clippedContentBounds();
    Rect want = measuredAfresh(*outer);
    // The bounds must really differ from those before. Otherwise a change without effect would
    // pass even if the old measure had simply been kept.
    EXPECT_FALSE(got.x == before.x && got.y == before.y && got.width == before.width &&
                 got.height == before.height)
        << change;
    EXPECT_DOUBLE_EQ(got.x, want.x) << change;
    EXPECT_DOUBLE_EQ(got.y, want.y) << change;
    EXPECT_DOUBLE_EQ(got.width, want.width) << change;
    EXPECT_DOUBLE_EQ(got.height, want.height) << change;
  }
  // Hidden or not, everything below counts for where artwork lies; a glow reaches past it all.
  inner->setVisible(false);
  // The leaf's second rectangle starts at -10, the leaf sits at -30 and inner scales by 20, so the
  // top is at (-30 - 10) * 20 = -800. The clip set last, which starts at 0, does not cut this
  // measure either.
  EXPECT_DOUBLE_EQ(outer->extentBounds().y, -800);
  EXPECT_FALSE(outer->drawsOutsideBounds());
  text->setGlow(GlowFilter{});
  EXPECT_TRUE(outer->drawsOutsideBounds());
}

TEST(Children, AddMoveReorderRemove) {
  auto a = std::make_shared<Sprite>();
  auto b = std::make_shared<Sprite>();
  auto one = rectShape(0, 0, 1, 1, "one");
  auto two = rectShape(0, 0, 1, 1, "two");
  auto three = rectShape(0, 0, 1, 1, "three");
  a->addChild(one);
  a->addChild(two);
  a->addChildAt(three, 0);
  EXPECT_EQ(a->childAt(0), three.get());
  // An index past the end means the last place. The order goes from three, one, two to one, two,
  // three.
  a->setChildIndex(three.get(), 99);
  EXPECT_EQ(a->childAt(2), three.get());
  // Adding a child that is already there moves it and does not list it twice: a now holds two,
  // three, one.
  a->addChild(one);  // re-adding puts it on top
  EXPECT_EQ(a->childAt(2), one.get());
  b->addChild(two);  // adding elsewhere moves it
  EXPECT_EQ(a->numChildren(), 2u);
  EXPECT_EQ(two->parent(), b.get());
  // The removed child is handed back to the caller. Removing it a second time finds nothing and
  // gives null without throwing.
  auto removed = a->removeChild(three.get());
  EXPECT_EQ(removed, three);
  EXPECT_EQ(three->parent(), nullptr);
  EXPECT_EQ(a->removeChild(three.get()), nullptr);
  // An object inside itself would make the tree a circle, so both the direct case and the one
  // through a parent are refused.
  EXPECT_THROW(b->addChild(b), std::invalid_argument);
  a->addChild(b);
  EXPECT_THROW(b->addChild(a), std::invalid_argument);
  // b is a child of a and two a child of b, so contains looks deeper than the direct children.
  EXPECT_TRUE(a->contains(two.get()));
}

TEST(Children, FindByNameIsDepthFirstInStackingOrder) {
  auto root = std::make_shared<Sprite>();
  auto first = spriteWith(rectShape(0, 0, 1, 1, "label"), "first");
  auto second = rectShape(0, 0, 1, 1, "label");
  root->addChild(first);
  root->addChild(second);
  // The search goes down into first before it looks at its sibling, so the nested label wins.
  // childByName below looks at direct children only and gets the other one.
  EXPECT_EQ(root->findByName("label"), first->childAt(0));
  // "second" is only the variable here; the shape itself is named "label".
  EXPECT_EQ(root->findByName("second"), nullptr);
  EXPECT_EQ(root->childByName("label"), second.get());
  // findByName counts the object it is called on, findDescendant starts below it.
  EXPECT_EQ(first->findByName("first"), first.get());
  EXPECT_EQ(first->findDescendant("first"), nullptr);
  EXPECT_EQ(root->find<Shape>("label"), first->childAt(0));
  // Both objects of that name are shapes, so a search for a Sprite must give null and not a
  // pointer of the wrong type.
  EXPECT_EQ(root->find<Sprite>("label"), nullptr);
}

// stage > button (at 100,100) > [background 200 x 100, label 50 x 20 at (10,10)]
//       > cover (a rectangle over the right half of the button)
struct Scene {
  // The members declared below are built before this body runs, so the objects already exist here.
  // The order of the addChild calls is the stacking order: label over background, cover over
  // button.
  Scene() {
    button->setName("button");
    button->setX(100);
    button->setY(100);
    button->addChild(background);
    button->addChild(label);
    stage->addChild(button);
    stage->addChild(cover);
  }
  std::shared_ptr<Stage> stage = std::make_shared<Stage>(1080, 1920);
  std::shared_ptr<Sprite> button = std::make_shared<Sprite>();
  std::shared_ptr<Shape> background = rectShape(0, 0, 200, 100, "background");
  std::shared_ptr<Shape> label = rectShape(10, 10, 50, 20, "label");
  std::shared_ptr<Shape> cover = rectShape(200, 100, 100, 100, "cover");
};

TEST(HitTest, TopmostFirstWithMouseFlagsVisibilityAndClips) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> change;
    Point at;
    const char* expected;  // name of the target, "" for none
  };
  // Points are in stage coordinates and the button stands at (100, 100). So (115, 115) is (15, 15)
  // in the button, on label and background alike; (150, 180) is (50, 80), on the background only;
  // (250, 150) lies under the cover.
  const std::vector<Case> cases = {
      {"label on top of the background", [](Scene&) {}, {115, 115}, "label"},
      {"background", [](Scene&) {}, {150, 180}, "background"},
      {"the cover is on top", [](Scene&) {}, {250, 150}, "cover"},
      {"outside everything", [](Scene&) {}, {50, 50}, ""},
      {"a label that takes no touches lets them through",
       [](Scene& s) { s.label->setMouseEnabled(false); },
       {115, 115},
       "background"},
      {"a hidden cover lets touches through",
       [](Scene& s) { s.cover->setVisible(false); },
       {250, 150},
       "background"},
      {"mouseChildren off: the button is the target",
       [](Scene& s) { s.button->setMouseChildren(false); },
       {115, 115},
       "button"},
      {"mouseChildren off counts children that take no touches",
       [](Scene& s) {
         // The children still give the button its touchable area even though neither takes touches
         // itself.
         s.button->setMouseChildren(false);
         s.label->setMouseEnabled(false);
         s.background->setMouseEnabled(false);
       },
       {115, 115},
       "button"},
      {"mouseChildren and mouseEnabled off: nothing",
       [](Scene& s) {
         s.button->setMouseChildren(false);
         s.button->setMouseEnabled(false);
       },
       {115, 115},
       ""},
      {"a container that takes no touches still passes them to its children",
       [](Scene& s) { s.button->setMouseEnabled(false); },
       {115, 115},
       "label"},
      {"a hidden button", [](Scene& s) { s.button->setVisible(false); }, {115, 115}, ""},
      {"a clip limits touches",
       [](Scene& s) {
         // The point is at x = 50 in the button, to the right of the clip's 40.
         s.button->setClip(Rect{0, 0, 40, 100});
       },
       {150, 180},
       ""},
      {"inside the clip",
       [](Scene& s) {
         s.button->setClip(Rect{0, 0, 40, 100});
       },
       {120, 180},
       "background"},
      {"a clip follows scale",
       [](Scene& s) {
         // With a scale of 2 the point at 170 is (170 - 100) / 2 = 35 in the button, inside the
         // clip. Without the scale it would be at 70, outside.
         s.button->setClip(Rect{0, 0, 40, 100});
         s.button->setScaleX(2);
       },
       {170, 180},
       "background"},
      {"a clip with mouseChildren off",
       [](Scene& s) {
         // The clip limits the button as a target of its own too, not only its children.
         s.button->setClip(Rect{0, 0, 40, 100});
         s.button->setMouseChildren(false);
       },
       {150, 180},
       ""},
  };
  for (const auto& c : cases) {
    // Every case gets a new scene, so the changes do not add up.
    Scene scene;
    c.change(scene);
    DisplayObject* hit = scene.stage->hitTest(c.at);
    EXPECT_EQ(hit ? hit->name() : std::string(), c.expected) << c.what;
  }
}

// The topmost child of `list` that takes a touch at the global point, found by asking each one.
DisplayObject* hitByEveryChild(const Sprite& list, Point global) {
  // Children are stored from bottom to top, so walking backwards meets the topmost first. Each
  // child is treated as a target itself and nothing below it is searched, which suits a list of
  // shapes. The clip of an enclosing sprite is left to the caller.
  for (auto it = list.children().rbegin(); it != list.children().rend(); ++it) {
    DisplayObject& child = **it;
    if (child.visible() && child.mouseEnabled() && child.hitsContent(global)) return &child;
  }
  return nullptr;
}

// A long list finds the item under a touch among those near it only; whatever happens to the
// list, it finds what a test of every item finds.
TEST(HitTest, ALongListFindsWhatATestOfEveryItemFinds) {
  Stage stage(400, 400);
  auto viewport = std::make_shared<Sprite>();
  // Placed at (20, 30), the clip lets touches through from x 20 to 320 and y 30 to 330. The probes
  // at x = 330 and at the smallest and largest y therefore fall outside it.
  viewport->setClip(Rect{0, 0, 300, 300});
  viewport->setX(20);
  viewport->setY(30);
  auto list = std::make_shared<Sprite>();
  std::vector<std::shared_ptr<Shape>> rows;
  // Row i starts at i * 20 and is 18 tall, which leaves gaps of 2 where nothing may be hit. The 60
  // rows reach down to 1198, far past the view.
  for (int i = 0; i < 60; ++i) {
    rows.push_back(rectShape(0, 0, 280, 18, "row" + std::to_string(i)));
    rows.back()->setY(i * 20.0);
    list->addChild(rows.back());
  }
  viewport->addChild(list);
  stage.addChild(viewport);
  // These changes add up as well. The rows start in order from top to bottom; moving row 40 up to
  // 90 breaks that order, and stretching row 2 to 18 * 30 = 540 makes it reach across many later
  // rows.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"at rest", [] {}},
      {"scrolled by a fraction of a row", [&] { list->setY(-47.5); }},
      {"a row moves within its place", [&] { rows[5]->setY(104); }},
      {"a row moves over others", [&] { rows[40]->setY(90); }},
      {"a row is hidden", [&] { rows[4]->setVisible(false); }},
      {"a row taller than the view", [&] { rows[2]->setScaleY(30); }},
      {"a row is added in the middle",
       [&] {
         auto added = rectShape(0, 0, 280, 9, "added");
         // Its top lies between row 7 at 140 and row 8 at 160, which matches index 8 in the list.
         added->setY(151);
         list->addChildAt(added, 8);
       }},
      {"a row is removed", [&] { list->removeChild(rows[7].get()); }},
      {"the list flipped and scaled",
       [&] {
         // The negative scale puts the first row at the bottom: a row at y in the list appears at
         // 280 - 0.5 * y in the viewport, so later rows lie higher.
         list->setScaleY(-0.5);
         list->setY(280);
         list->setScaleX(0.75);
       }},
  };
  for (const auto& [change, apply] : changes) {
    stage.hitTest({30, 40});  // the list's index is made before the change
    apply();
    for (double y = 0; y < 400; y += 2.5)
      for (double x : {25.0, 200.0, 300.0, 330.0}) {
        // The clip is asked first because the helper does not know it. Outside the clip the answer
        // must be null, even where a row lies under the point.
        DisplayObject* want =
            viewport->hitsContent({x, y}) ? hitByEveryChild(*list, {x, y}) : nullptr;
        // ASSERT ends the test at the first mismatch, since the same fault could otherwise repeat
        // over the 640 points tried after each change.
        ASSERT_EQ(stage.hitTest({x, y}), want) << change << " at " << x << ", " << y;
      }
  }
}

TEST(HitTestShapes, RoundCornersAndCircles) {
  auto shape = std::make_shared<Shape>();
  shape->fillRoundRect({0, 0, 100, 100}, 20, 0);
  shape->fillCircle({300, 50}, 50, 0);
  struct Case {
    Point at;
    bool hit;
  };
  // At (2, 2) the distance to the corner's centre (20, 20) is about 25.5, more than the radius of
  // 20; at (10, 10) it is about 14.1. Likewise (260, 10) lies in the circle's bounding box but
  // about 56.6 from its centre, beyond 50. The point (200, 50) is in the gap between the two
  // figures.
  const std::vector<Case> cases = {
      {{50, 50}, true},  {{2, 2}, false},    {{10, 10}, true},  {{98, 50}, true},
      {{300, 50}, true}, {{260, 10}, false}, {{349, 50}, true}, {{200, 50}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shape->hitTest(c.at) != nullptr, c.hit) << c.at.x << "," << c.at.y;
  }
}

TEST(TextFieldBox, AutoSizeFollowsTheText) {
  auto engine = std::make_shared<testing::FixedTextEngine>();
  TextField field(engine);
  TextFormat f;
  f.size = 20;
  field.setFormat(f);
  field.setBox(100, 30);
  field.setWordWrap(true);
  // "aaaa bbbb" takes 90 of the 100 px and a third word would need 140, so the text makes two
  // lines.
  field.setText("aaaa bbbb cccc");  // 10 px a character: two words to a line
  // Without auto size the height stays as set, though the two lines need 50.
  EXPECT_DOUBLE_EQ(field.height(), 30);
  field.setAutoSize(true);
  EXPECT_DOUBLE_EQ(field.height(), 50);
  field.setText("aaaa");
  // One line of 25: auto size also shrinks the box, below the 30 it was given.
  EXPECT_DOUBLE_EQ(field.height(), 25);
}

TEST(MovieClipFrames, TracksPlaceChildrenAndScriptsRun) {
  auto clip = std::make_shared<MovieClip>();
  clip->setTotalFrames(4);
  auto off = rectShape(0, 0, 10, 10, "off");
  auto on = rectShape(0, 0, 10, 10, "on");
  auto mover = rectShape(0, 0, 10, 10, "mover");
  clip->addChild(off);
  clip->addChild(on);
  clip->addChild(mover);
  clip->addTrack({off, 1, 1, {}});
  clip->addTrack({on, 2, 2, {}});
  // A track gives the frames on which its object shows and then its keys, each with frame, x, y
  // and alpha. The keys are listed out of order on purpose of the check: frame 2 is a third of the
  // way from 1 to 4, so x is 300 / 3 = 100 and y is 30 - 10 = 20.
  clip->addTrack({mover, 1, 4, {{4, 300, 0, 0}, {1, 0, 30, 1}}});
  // Adding a track applies it at once for the current frame, before the clip moves.
  EXPECT_TRUE(off->visible());
  EXPECT_FALSE(on->visible());

  std::vector<int> scripts;
  clip->setFrameScript(3, [&] { scripts.push_back(clip->currentFrame()); });
  clip->gotoAndStop(2);
  EXPECT_FALSE(off->visible());
  EXPECT_TRUE(on->visible());
  EXPECT_DOUBLE_EQ(mover->x(), 100);
  EXPECT_DOUBLE_EQ(mover->y(), 20);

  clip->play();
  clip->advanceFrame();  // 3
  clip->advanceFrame();  // 4
  clip->advanceFrame();  // back to 1
  EXPECT_EQ(clip->currentFrame(), 1);
  // The script ran once, on entering frame 3, and the clip already reported that frame while it
  // ran.
  EXPECT_EQ(scripts, std::vector<int>{3});
  EXPECT_DOUBLE_EQ(mover->alpha(), 1);

  // A script that stops the clip: the tutorial's pages stop on their frame.
  clip->setFrameScript(2, [&] { clip->stop(); });
  clip->advanceFrame();
  // The script on frame 2 has stopped the clip during the advance before, so this one must not
  // move it.
  clip->advanceFrame();
  EXPECT_EQ(clip->currentFrame(), 2);
  EXPECT_FALSE(clip->playing());
  // Frames outside the range go to the nearest end: 99 to the last of 4, 0 to the first.
  clip->gotoAndStop(99);
  EXPECT_EQ(clip->currentFrame(), 4);
  clip->gotoAndStop(0);
  EXPECT_EQ(clip->currentFrame(), 1);
}

TEST(MovieClipFrames, StageAdvancesPlayingClipsOnStageOnly) {
  auto stage = std::make_shared<Stage>(100, 100);
  auto onStage = std::make_shared<MovieClip>();
  auto offStage = std::make_shared<MovieClip>();
  for (auto& c : {onStage, offStage}) {
    c->setTotalFrames(3);
    c->play();
  }
  // The clip sits one level down in a sprite, so being a direct child of the stage is not
  // required. The other clip plays too but has no stage, so it stays on frame 1.
  stage->addChild(spriteWith(onStage));
  stage->advanceClips();
  stage->advanceClips();
  EXPECT_EQ(onStage->currentFrame(), 3);
  EXPECT_EQ(offStage->currentFrame(), 1);
}

// The stage finds its playing clips without a walk: those that start playing on it and those
// that come onto it playing, in stacking order; stopped and removed ones drop out.
TEST(MovieClipFrames, StageKeepsItsPlayingClipsInStackingOrder) {
  auto stage = std::make_shared<Stage>(100, 100);
  std::vector<std::string> order;
  auto clip = [&](const std::string& name) {
    auto c = std::make_shared<MovieClip>();
    c->setName(name);
    c->setTotalFrames(2);
    // Both frames carry the script, so each advance records the clip whichever frame it lands on.
    // The name is captured by copy because the script outlives this call; the list is shared by
    // reference.
    c->setFrameScript(1, [&order, name] { order.push_back(name); });
    c->setFrameScript(2, [&order, name] { order.push_back(name); });
    return c;
  };
  auto top = clip("top"), below = clip("below"), inside = clip("inside"), later = clip("later");
  auto holder = spriteWith(below);
  holder->addChild(inside);
  stage->addChild(holder);
  stage->addChild(top);
  top->play();  // starts playing on stage
  below->play();
  inside->gotoAndPlay(2);  // advances to frame 1 on the first refresh
  // Drops whatever the setup recorded, so that only the coming refresh is compared.
  order.clear();
  later->play();  // playing before it comes onto the stage, under the rest
  stage->addChildAt(spriteWith(later), 0);
  EXPECT_TRUE(stage->advanceClips());
  // The clips started in the order top, below, inside, later, but they run from the bottom of the
  // stack to the top.
  EXPECT_EQ(order, (std::vector<std::string>{"later", "below", "inside", "top"}));

  order.clear();
  below->stop();
  stage->removeChild(top.get());
  EXPECT_TRUE(stage->advanceClips());
  EXPECT_EQ(order, (std::vector<std::string>{"later", "inside"}));
  // It was removed without being stopped, so coming back is enough for it to advance again, with
  // no new play().
  stage->addChild(top);  // back, still playing
  later->stop();
  inside->stop();
  order.clear();
  EXPECT_TRUE(stage->advanceClips());
  EXPECT_EQ(order, std::vector<std::string>{"top"});
  top->stop();
  // The result tells whether any clip was playing to advance; with the last one stopped it turns
  // false.
  EXPECT_FALSE(stage->advanceClips());
}

}  // namespace
}  // namespace rt
