// assets/art/symbols/sample.json: the sample symbols, their named children and drawing.
#include <gtest/gtest.h>

#include <SDL.h>

#include "runtime/art/art_library.h"
#include "runtime/display/stage.h"
#include "runtime/sdl/sdl_renderer.h"
#include "runtime/sdl/ttf_text.h"

#include "tonvika_settings.h"

namespace {

// The library that builds the symbols and the renderer that draws them must read the same
// directory.
const std::string kArt = std::string(tonvika::settings::assetDir) + "/art";

// SDL_Init(0) starts SDL without any subsystem. If it fails, the assert in SetUp keeps the test
// body from running.
struct SampleSymbols : testing::Test {
  void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
  void TearDown() override { SDL_Quit(); }
  // As a member, the library is built before SetUp and destroyed after TearDown, so it and its
  // text engine exist outside the span between SDL_Init and SDL_Quit.
  rt::ArtLibrary art{kArt, std::make_shared<rt::sdl::TtfTextEngine>()};
};

TEST_F(SampleSymbols, CardHasItsNamedChildrenAtTheirDesignPlaces) {
  auto card = art.make("sample_card_mc");
  struct Place {
    const char* name;
    double x, y, width, height;
  };
  // Position and size are in the card's own units, measured from its top left corner.
  const Place places[] = {
      {"panel", 0, 0, 1000, 360},  {"icon", 40, 40, 160, 160},      {"title", 240, 40, 720, 60},
      {"marker", 926, 46, 28, 28}, {"play_bt", 660, 230, 300, 100},
  };
  for (const Place& p : places) {
    rt::DisplayObject* child = card->findByName(p.name);
    ASSERT_NE(child, nullptr) << p.name;
    // Bounds are taken relative to the card, so a child nested deeper is still compared in card
    // units.
    rt::Rect r = child->boundsIn(card.get());
    EXPECT_DOUBLE_EQ(r.x, p.x) << p.name;
    EXPECT_DOUBLE_EQ(r.y, p.y) << p.name;
    EXPECT_DOUBLE_EQ(r.width, p.width) << p.name;
    EXPECT_DOUBLE_EQ(r.height, p.height) << p.name;
  }
  auto title = dynamic_cast<rt::TextField*>(card->findByName("title"));
  ASSERT_NE(title, nullptr);
  // The escape is the flat sign, so this also checks that a character outside ASCII survives
  // loading.
  EXPECT_EQ(title->text(), "Si\u266D maior");
}

TEST_F(SampleSymbols, ButtonShowsOnePictureForEachOfItsTwoStates) {
  auto button = art.make("sample_button_mc");
  EXPECT_EQ(button->totalFrames(), 2);
  EXPECT_TRUE(button->findByName("idle")->visible());
  EXPECT_FALSE(button->findByName("selected")->visible());
  // Frames count from 1, so frame 2 is the last one and shows the selected picture.
  button->gotoAndStop(2);
  EXPECT_FALSE(button->findByName("idle")->visible());
  EXPECT_TRUE(button->findByName("selected")->visible());
}

TEST_F(SampleSymbols, CardIsDrawnWithItsArtwork) {
  // The stage is larger than the card and the card sits at 40, 40, which leaves empty ground
  // around it. The points below are written as 40 plus a place on the card.
  rt::Stage stage(1080, 480);
  auto card = art.make("sample_card_mc");
  card->setX(40);
  card->setY(40);
  stage.addChild(card);
  rt::sdl::OffscreenRenderer renderer(kArt);
  renderer.render(stage);
  rt::PicturePtr shot = renderer.capture();
  // Pixels lie row by row: in a picture 1080 wide, the point 540, 380 is at 380 * 1080 + 540 =
  // 410940.
  auto at = [&](int x, int y) {
    return shot->pixels[static_cast<std::size_t>(y) * shot->width + x];
  };
  EXPECT_EQ(at(40 + 500, 40 + 340), 0xFF314861u);  // the panel
  EXPECT_EQ(at(40 + 45, 40 + 120), 0xFF3C5877u);   // the icon's tile
  EXPECT_EQ(at(40 + 940, 40 + 60), 0xFF00CCFFu);   // the marker
  // The card is 360 high, so 365 is five pixels below it, where the opaque black ground must show.
  EXPECT_EQ(at(40 + 500, 40 + 365), 0xFF000000u);  // below the card
}

}  // namespace
