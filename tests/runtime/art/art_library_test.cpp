// runtime/art/art_library: symbols built from the manifests of artwork.
// Named children at their design places, pictures and keys along the frames, and broken or
// missing manifests.
#include "runtime/art/art_library.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "runtime/sdl/ttf_text.h"

namespace rt {
namespace {

// The macro must expand to a string literal, since the compiler joins it to "/runtime" as adjacent
// literals.
const std::string kFixtures = TONVIKA_TEST_FIXTURES "/runtime";

// GoogleTest builds a new fixture object for each test, so every TEST_F here gets its own engine
// and library, and no test sees trees or state left by another.
class ArtLibraryTest : public ::testing::Test {
 protected:
  // Must stay declared above art: members are initialised in declaration order, and art's
  // initialiser takes this pointer.
  std::shared_ptr<sdl::TtfTextEngine> engine = std::make_shared<sdl::TtfTextEngine>();
  ArtLibrary art{kFixtures + "/art", engine};
};

TEST_F(ArtLibraryTest, ASymbolHasItsNamedChildrenAtTheirDesignPlaces) {
  ASSERT_TRUE(art.has("demo_screen_mc"));
  auto screen = art.make("demo_screen_mc");
  EXPECT_EQ(screen->name(), "demo_screen_mc");

  auto* fundo = screen->find<Bitmap>("fundo");
  // ASSERT rather than EXPECT on each looked-up pointer, because the lines after it dereference
  // the result and the test has to stop on null.
  ASSERT_NE(fundo, nullptr);
  EXPECT_EQ(fundo->vectorPath(), "demo/fundo.svg");
  EXPECT_TRUE(fundo->smoothing());
  EXPECT_DOUBLE_EQ(fundo->width(), 1080);

  auto* button = screen->find<MovieClip>("bt_videos");
  ASSERT_NE(button, nullptr);
  EXPECT_DOUBLE_EQ(button->x(), 100);
  EXPECT_DOUBLE_EQ(button->y(), 1700);
  EXPECT_DOUBLE_EQ(button->width(), 600);
  EXPECT_DOUBLE_EQ(button->height(), 60);
  EXPECT_FALSE(button->mouseChildren());
  EXPECT_EQ(button->totalFrames(), 2);

  auto* label = button->find<TextField>("label_txt");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "VIDEOS");
  EXPECT_EQ(label->format().font, "Helvetica Neue");
  EXPECT_TRUE(label->format().bold);
  EXPECT_EQ(label->format().align, TextAlign::Center);
  EXPECT_EQ(label->format().color, 0xFFFFFFu);
  EXPECT_FALSE(label->mouseEnabled());
  // Measured in the screen's space, not the button's: 120 and 1715 are 20 and 15 units in from the
  // button's own corner at 100, 1700.
  Rect labelOnScreen = label->boundsIn(screen.get());
  EXPECT_DOUBLE_EQ(labelOnScreen.x, 120);
  EXPECT_DOUBLE_EQ(labelOnScreen.y, 1715);

  auto* dot = screen->find<Shape>("dot");
  ASSERT_NE(dot, nullptr);
  EXPECT_FALSE(dot->visible());
  EXPECT_DOUBLE_EQ(dot->boundsIn(screen.get()).x, 490);  // placed by its centre
}

TEST_F(ArtLibraryTest, PictureStatesFollowTheFrames) {
  auto button = art.make("demo_button_mc");
  // Both pictures can be found on frame 1 although only one is visible. Changing frame flips their
  // visible flags, so these pointers are read again after the jump.
  DisplayObject* off = button->findByName("fundo_off");
  DisplayObject* on = button->findByName("fundo_on");
  EXPECT_EQ(button->currentFrame(), 1);
  EXPECT_FALSE(button->playing());
  EXPECT_TRUE(off->visible());
  EXPECT_FALSE(on->visible());
  button->gotoAndStop(2);
  EXPECT_FALSE(off->visible());
  EXPECT_TRUE(on->visible());
  auto* shape = dynamic_cast<Shape*>(on);
  EXPECT_EQ(shape->primitives().at(0).color, 0xFFCC00u);
  EXPECT_EQ(shape->primitives().at(0).kind, Shape::Primitive::Kind::RoundRect);
}

TEST_F(ArtLibraryTest, KeysPlaceChildrenAlongFrames) {
  auto pages = art.make("demo_pages_mc");
  // Looked up once, on frame 1, and read again after the jump: the key on frame 2 has to move this
  // same object from x 100 to 200, not put another in its place.
  DisplayObject* hand = pages->findByName("hand");
  EXPECT_DOUBLE_EQ(hand->x(), 100);
  pages->gotoAndStop(2);
  EXPECT_DOUBLE_EQ(hand->x(), 200);
  EXPECT_DOUBLE_EQ(hand->y(), 300);
  EXPECT_DOUBLE_EQ(hand->alpha(), 0.5);
  auto* email = pages->find<TextField>("email_txt");
  ASSERT_NE(email, nullptr);
  EXPECT_TRUE(email->editable());
}

TEST_F(ArtLibraryTest, EveryMakeIsANewTree) {
  auto a = art.make("demo_button_mc");
  auto b = art.make("demo_button_mc");
  // Only the first tree moves to frame 2. If the two shared any frame state, the second would no
  // longer read 1.
  a->gotoAndStop(2);
  EXPECT_EQ(b->currentFrame(), 1);
  EXPECT_THROW(art.make("no_such_mc"), std::out_of_range);
  EXPECT_FALSE(art.has("no_such_mc"));
}

TEST(ArtLibraryFaults, AMalformedManifestNamesItsFile) {
  auto engine = std::make_shared<sdl::TtfTextEngine>();
  // Caught by hand instead of with EXPECT_THROW, so that the message can be searched for the
  // file's name. FAIL returns from the test when the constructor doesn't throw, and an exception
  // of another type passes this handler and fails the test.
  try {
    ArtLibrary art(kFixtures + "/bad_art", engine);
    FAIL() << "a broken manifest was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("broken.json"), std::string::npos) << e.what();
  }
  ArtLibrary none(kFixtures + "/no_such_folder", engine);  // no artwork yet: an empty library
  EXPECT_FALSE(none.has("anything"));
}

}  // namespace
}  // namespace rt
