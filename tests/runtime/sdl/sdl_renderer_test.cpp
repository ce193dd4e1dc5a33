// runtime/sdl/sdl_renderer, runtime/sdl/tree_painter: offscreen rendering of small scenes,
// checked by the colours of pixels at known places, and the window's redraw of what changed.
#include "runtime/sdl/sdl_renderer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <SDL.h>

#include "runtime/display/stage.h"
#include "runtime/headless/fake_webview.h"
#include "runtime/headless/rig/xvfb_display.h"
#include "runtime/sdl/soft_masks.h"
#include "runtime/sdl/ttf_text.h"
#include "runtime/webkit/webkit_webview.h"

#include "tests/support/mesa_loaded.h"

// Last: Xlib's macros stay out of the headers above.
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace {

using tonvika::test::keepMesaLoaded;

const std::string kArt = std::string(TONVIKA_TEST_FIXTURES) + "/runtime/svg";
constexpr std::uint32_t kBlack = 0xFF000000;

std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFF; }

std::shared_ptr<rt::Picture> filledPicture(int width, int height, std::uint32_t argb) {
  auto picture = std::make_shared<rt::Picture>();
  picture->width = width;
  picture->height = height;
  picture->pixels.assign(static_cast<std::size_t>(width) * height, argb);
  return picture;
}

// A rounded rectangle drawn in white at `alpha` over black, its box at (x0, y0) of `shot`, shows
// its mask's coverage in every pixel, corners and edges alike.
void expectShowsItsMask(const rt::Picture& shot, int x0, int y0, const rt::sdl::MaskSpec& spec,
                        double alpha, const char* what) {
  rt::PicturePtr mask = rt::sdl::roundedRectMask(spec);
  int worst = 0;
  for (int y = 0; y < spec.height; ++y)
    for (int x = 0; x < spec.width; ++x) {
      std::uint32_t shown = shot.pixels[std::size_t(y0 + y) * shot.width + x0 + x];
      double coverage = (mask->pixels[std::size_t(y) * spec.width + x] >> 24) / 255.0;
      int expected = int(std::lround(coverage * alpha * 255));
      for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int(channel(shown, shift)) - expected));
    }
  EXPECT_LE(worst, 2) << what;
}

// Two rounded rectangles and a circle in white, one of them faded, on black.
void addRoundedShapes(rt::Stage& stage) {
  auto shapes = std::make_shared<rt::Shape>();
  shapes->fillRoundRect({10, 10, 120, 50}, 12, 0xFFFFFF);
  shapes->fillRoundRect({10, 80, 100, 40}, 8, 0xFFFFFF, 0.5);
  shapes->fillCircle({160, 160}, 25, 0xFFFFFF);
  stage.addChild(shapes);
}

void expectShowsRoundedShapes(const rt::Picture& shot) {
  rt::sdl::MaskSpec wide{120, 50, 12};
  expectShowsItsMask(shot, 10, 10, wide, 1, "a rounded rectangle");
  rt::sdl::MaskSpec faded{100, 40, 8};
  expectShowsItsMask(shot, 10, 80, faded, 0.5, "a faded rounded rectangle");
  rt::sdl::MaskSpec circle{50, 50, 25};
  expectShowsItsMask(shot, 135, 135, circle, 1, "a circle");
}

class Render : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
  void TearDown() override { SDL_Quit(); }

  std::uint32_t at(int x, int y) {
    if (!shot_) {
      renderer_.render(stage_);
      shot_ = renderer_.capture();
    }
    return shot_->pixels.at(static_cast<std::size_t>(y) * shot_->width + x);
  }
  template <class T>
  std::shared_ptr<T> add(rt::Sprite& parent) {
    auto child = std::make_shared<T>();
    parent.addChild(child);
    return child;
  }

  rt::Stage stage_{200, 200};
  rt::sdl::OffscreenRenderer renderer_{kArt};
  rt::PicturePtr shot_;
};

TEST_F(Render, FillsShapesInTheirColours) {
  auto shape = add<rt::Shape>(stage_);
  shape->fillRect({10, 10, 50, 50}, 0xFF0000);
  shape->fillRoundRect({100, 10, 80, 60}, 20, 0x334B65);
  shape->fillCircle({50, 150}, 30, 0x00CCFF);
  EXPECT_EQ(at(30, 30), 0xFFFF0000);
  EXPECT_EQ(at(60, 30), kBlack);  // just right of the rect
  EXPECT_EQ(at(140, 40), 0xFF334B65);
  EXPECT_EQ(at(101, 11), kBlack);  // the rounded corner is left out
  EXPECT_EQ(at(50, 150), 0xFF00CCFF);
  EXPECT_EQ(at(24, 124), kBlack);  // inside the circle's square, outside the circle
}

TEST_F(Render, RoundedShapesShowTheirMasksPixelForPixel) {
  addRoundedShapes(stage_);
  renderer_.render(stage_);
  expectShowsRoundedShapes(*renderer_.capture());
}

// A picture of one colour is drawn as a fill of that colour: placed, scaled, faded or flipped,
// it shows the same pixels as a copy of it would.
TEST_F(Render, APictureOfOneColourShowsAsItsCopyWould) {
  add<rt::Shape>(stage_)->fillRect({0, 0, 200, 200}, 0x0000FF);
  auto place = [&](std::uint32_t argb, double x, double y, double scale, double alpha) {
    auto bitmap = std::make_shared<rt::Bitmap>(filledPicture(2, 2, argb));
    bitmap->setSmoothing(true);
    bitmap->setX(x);
    bitmap->setY(y);
    bitmap->setScaleX(scale);
    bitmap->setScaleY(std::abs(scale));
    bitmap->setAlpha(alpha);
    stage_.addChild(bitmap);
  };
  place(0xFFFF0000, 10, 10, 20, 1);     // 40 x 40, opaque
  place(0xFF00FF00, 100, 10, 10, 0.5);  // faded over the blue
  place(0x80FFFFFF, 10, 100, 15, 1);    // half transparent
  place(0xFFFFFF00, 190, 100, -20, 1);  // flipped: from 150 to 190
  place(0x00FFFFFF, 100, 100, 30, 1);   // wholly transparent: nothing
  EXPECT_EQ(at(10, 10), 0xFFFF0000);
  EXPECT_EQ(at(49, 49), 0xFFFF0000);
  EXPECT_EQ(at(50, 30), 0xFF0000FFu);
  std::uint32_t faded = at(110, 15);
  EXPECT_NEAR(channel(faded, 8), 128, 2);
  EXPECT_NEAR(channel(faded, 0), 127, 2);
  std::uint32_t half = at(20, 110);
  EXPECT_NEAR(channel(half, 16), 128, 2);
  EXPECT_NEAR(channel(half, 0), 255, 2);
  EXPECT_EQ(at(150, 100), 0xFFFFFF00u);
  EXPECT_EQ(at(189, 139), 0xFFFFFF00u);
  EXPECT_EQ(at(149, 120), 0xFF0000FFu);
  EXPECT_EQ(at(130, 130), 0xFF0000FFu);
}

// A smoothed picture shown at half its size shows the mean of the pixels each pixel stands for.
TEST_F(Render, APictureShownSmallerShowsTheMeanOfItsPixels) {
  auto checks = std::make_shared<rt::Picture>();
  checks->width = 40;
  checks->height = 40;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) checks->pixels.push_back((x + y) % 2 ? 0xFFFF0000 : 0xFF0000FF);
  auto bitmap = std::make_shared<rt::Bitmap>(checks);
  bitmap->setSmoothing(true);
  bitmap->setScaleX(0.5);
  bitmap->setScaleY(0.5);
  stage_.addChild(bitmap);
  for (auto [x, y] : {std::pair{2, 2}, std::pair{10, 15}, std::pair{17, 8}}) {
    std::uint32_t p = at(x, y);
    EXPECT_NEAR(channel(p, 16), 128, 3) << x << "," << y;
    EXPECT_NEAR(channel(p, 0), 128, 3) << x << "," << y;
  }
  EXPECT_EQ(at(25, 25), kBlack);
}

TEST_F(Render, PlacesChildrenThroughNestedTransforms) {
  auto outer = add<rt::Sprite>(stage_);
  outer->setX(20);
  outer->setY(100);
  outer->setScaleX(2);
  outer->setScaleY(2);
  auto inner = add<rt::Sprite>(*outer);
  inner->setX(10);
  auto shape = add<rt::Shape>(*inner);
  shape->fillRect({0, 0, 10, 10}, 0x00FF00);
  // Inner origin lands at 20 + 2 * 10 = 40; the 10-unit square is 20 pixels wide.
  EXPECT_EQ(at(41, 101), 0xFF00FF00);
  EXPECT_EQ(at(59, 119), 0xFF00FF00);
  EXPECT_EQ(at(61, 110), kBlack);
  EXPECT_EQ(at(39, 110), kBlack);
}

TEST_F(Render, ClipRectanglesLeaveTheRestUntouchedAndIntersectDownTheTree) {
  auto outer = add<rt::Sprite>(stage_);
  outer->setClip(rt::Rect{0, 0, 100, 100});
  auto inner = add<rt::Sprite>(*outer);
  inner->setX(50);
  inner->setClip(rt::Rect{0, 0, 100, 30});  // reaches past the outer clip
  add<rt::Shape>(*inner)->fillRect({0, 0, 150, 150}, 0xFFFFFF);
  EXPECT_EQ(at(60, 10), 0xFFFFFFFF);
  EXPECT_EQ(at(99, 29), 0xFFFFFFFF);
  EXPECT_EQ(at(101, 10), kBlack);  // outside the outer clip
  EXPECT_EQ(at(60, 31), kBlack);   // outside the inner clip
}

TEST_F(Render, AnEmptyClipDrawsNothing) {
  auto clipped = add<rt::Sprite>(stage_);
  clipped->setClip(rt::Rect{0, 0, 0, 0});
  add<rt::Shape>(*clipped)->fillRect({0, 0, 200, 200}, 0xFFFFFF);
  EXPECT_EQ(at(100, 100), kBlack);
}

TEST_F(Render, AlphaMultipliesDownTheTree) {
  auto half = add<rt::Sprite>(stage_);
  half->setAlpha(0.5);
  add<rt::Shape>(*half)->fillRect({0, 0, 100, 100}, 0xFFFFFF, 0.5);
  auto hidden = add<rt::Sprite>(stage_);
  hidden->setVisible(false);
  add<rt::Shape>(*hidden)->fillRect({100, 0, 100, 100}, 0xFFFFFF);
  std::uint32_t p = at(50, 50);
  EXPECT_NEAR(channel(p, 16), 64, 2);
  EXPECT_NEAR(channel(p, 0), 64, 2);
  EXPECT_EQ(at(150, 50), kBlack);
}

TEST_F(Render, DrawsPicturesSharpOrSmoothedAsAsked) {
  auto picture = std::make_shared<rt::Picture>();
  picture->width = 2;
  picture->height = 1;
  picture->pixels = {0xFFFF0000, 0xFF0000FF};
  auto sharp = std::make_shared<rt::Bitmap>(picture);
  sharp->setScaleX(40);
  sharp->setScaleY(40);
  stage_.addChild(sharp);
  auto smooth = std::make_shared<rt::Bitmap>(picture);
  smooth->setSmoothing(true);
  smooth->setY(100);
  smooth->setScaleX(40);
  smooth->setScaleY(40);
  stage_.addChild(smooth);
  EXPECT_EQ(at(39, 20), 0xFFFF0000);  // nearest: a hard step at the middle
  EXPECT_EQ(at(41, 20), 0xFF0000FF);
  std::uint32_t middle = at(40, 120);  // smoothed: a blend of both
  EXPECT_GT(channel(middle, 16), 60u);
  EXPECT_GT(channel(middle, 0), 60u);
}

TEST_F(Render, PictureTransparencyBlendsOverWhatIsBelow) {
  add<rt::Shape>(stage_)->fillRect({0, 0, 200, 200}, 0x0000FF);
  auto picture = std::make_shared<rt::Picture>();
  picture->width = 1;
  picture->height = 1;
  picture->pixels = {0x80FF0000};  // half-transparent red, straight alpha
  auto bitmap = std::make_shared<rt::Bitmap>(picture);
  bitmap->setScaleX(10);
  bitmap->setScaleY(10);
  stage_.addChild(bitmap);
  std::uint32_t p = at(5, 5);
  EXPECT_NEAR(channel(p, 16), 128, 2);
  EXPECT_NEAR(channel(p, 0), 127, 2);
}

// An opaque picture is copied without blending and hides what lies below it; a transparent
// one drawn over it still blends.
TEST_F(Render, OpaquePicturesHideWhatIsBelowAndTransparentOnesBlendOverThem) {
  auto picture = [](std::uint32_t argb) {
    auto p = std::make_shared<rt::Picture>();
    p->width = p->height = 1;
    p->pixels = {argb};
    return p;
  };
  auto place = [&](std::uint32_t argb, double x, double scale) {
    auto bitmap = std::make_shared<rt::Bitmap>(picture(argb));
    bitmap->setX(x);
    bitmap->setScaleX(scale);
    bitmap->setScaleY(scale);
    stage_.addChild(bitmap);
  };
  add<rt::Shape>(stage_)->fillRect({0, 0, 200, 200}, 0x0000FF);
  place(0xFFFF0000, 100, 10);  // hidden by the green one
  place(0xFF00FF00, 100, 60);
  place(0x80FF0000, 0, 10);    // over the blue fill
  place(0x80FF0000, 150, 10);  // over the green picture
  EXPECT_EQ(at(105, 5), 0xFF00FF00u);
  EXPECT_EQ(at(115, 15), 0xFF00FF00u);
  std::uint32_t overBlue = at(5, 5);
  EXPECT_NEAR(channel(overBlue, 16), 128, 2);
  EXPECT_NEAR(channel(overBlue, 0), 127, 2);
  std::uint32_t overGreen = at(155, 5);
  EXPECT_NEAR(channel(overGreen, 16), 128, 2);
  EXPECT_NEAR(channel(overGreen, 8), 127, 2);
}

TEST_F(Render, RasterisesVectorArtworkAtItsDisplayedSizeWithoutDarkEdges) {
  add<rt::Shape>(stage_)->fillRect({0, 0, 200, 200}, 0xFFFFFF);
  auto art = std::make_shared<rt::Bitmap>();
  art->setVector("white_circle.svg", 40, 40);
  art->setScaleX(4);
  art->setScaleY(4);
  stage_.addChild(art);
  // A white circle on white: premultiplied colour drawn as straight would leave a grey ring.
  std::uint32_t darkest = 0xFF;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x)
      darkest =
          std::min({darkest, channel(at(x, y), 16), channel(at(x, y), 8), channel(at(x, y), 0)});
  EXPECT_GE(darkest, 0xFCu);
}

TEST_F(Render, VectorArtworkEdgesAreSharpAtAnyScale) {
  auto art = std::make_shared<rt::Bitmap>();
  art->setVector("red_square.svg", 20, 20);
  art->setX(10);
  art->setY(10);
  art->setScaleX(5);
  art->setScaleY(5);
  stage_.addChild(art);
  EXPECT_EQ(at(10, 10), 0xFFFF0000);
  EXPECT_EQ(at(109, 109), 0xFFFF0000);
  EXPECT_EQ(at(110, 60), kBlack);
  EXPECT_EQ(at(9, 60), kBlack);
}

TEST_F(Render, GlowPutsAHaloAroundAPicture) {
  auto art = std::make_shared<rt::Bitmap>();
  art->setVector("red_square.svg", 20, 20);
  art->setX(50);
  art->setY(50);
  rt::GlowFilter glow;
  glow.color = 0x00CCFF;
  glow.alpha = 1;
  glow.blurX = glow.blurY = 8;
  glow.strength = 2;
  art->setGlow(glow);
  stage_.addChild(art);
  EXPECT_EQ(at(60, 60), 0xFFFF0000);  // the picture itself stays on top
  std::uint32_t halo = at(60, 48);    // two pixels above it
  EXPECT_GT(channel(halo, 0), 60u);   // blue from the glow colour
  EXPECT_EQ(channel(halo, 16), 0u);
  EXPECT_EQ(at(60, 20), kBlack);  // far from it, nothing
}

TEST_F(Render, GlowOnAContainerFollowsThePicturesInside) {
  auto arrow = add<rt::Sprite>(stage_);
  arrow->setX(40);
  arrow->setY(40);
  auto art = std::make_shared<rt::Bitmap>();
  art->setVector("white_circle.svg", 40, 40);
  art->setX(20);
  art->setY(20);
  arrow->addChild(art);
  rt::GlowFilter glow;
  glow.color = 0x0000FF;
  glow.blurX = glow.blurY = 6;
  glow.strength = 3;
  arrow->setGlow(glow);
  EXPECT_EQ(at(80, 80), 0xFFFFFFFF);        // the circle's middle
  EXPECT_GT(channel(at(80, 61), 0), 100u);  // just above the circle: the halo
  EXPECT_EQ(channel(at(80, 61), 16), 0u);
  // the picture's corner lies outside the circle's halo
  EXPECT_EQ(at(62, 62), kBlack);
}

TEST_F(Render, OnlyWhatMeetsTheScreenIsDrawnAndTheRestStaysCorrect) {
  auto list = add<rt::Sprite>(stage_);
  for (int i = 0; i < 1000; ++i)
    add<rt::Shape>(*list)->fillRect({0, i * 20.0, 200, 19}, i % 2 ? 0x00FF00 : 0xFF0000);
  list->setY(-20 * 500);               // items 500..509 are on screen
  EXPECT_EQ(at(100, 5), 0xFFFF0000);   // item 500
  EXPECT_EQ(at(100, 25), 0xFF00FF00);  // item 501
  EXPECT_EQ(at(100, 19), kBlack);      // the gap between them
}

TEST_F(Render, AttachedWebViewIsDrawnOverTheStage) {
  rt::webkit::WebKitWebView view([](const std::string&) { return true; });
  rt::sdl::OffscreenRenderer renderer(kArt, &view);
  add<rt::Shape>(stage_)->fillRect({0, 0, 200, 200}, 0xFFFFFF);
  view.setViewport({0, 0, 200, 100});
  renderer.render(stage_);
  EXPECT_EQ(renderer.capture()->pixels[5 * 200 + 5], 0xFFFFFFFF);  // not attached yet
  view.attach();
  renderer.render(stage_);
  rt::PicturePtr shot = renderer.capture();
  EXPECT_EQ(shot->pixels[5 * 200 + 5], 0xFF333333u);
  EXPECT_EQ(shot->pixels[150 * 200 + 5], 0xFFFFFFFFu);
}

TEST_F(Render, FollowsTheStageWhenItTurns) {
  add<rt::Shape>(stage_)->fillRect({0, 0, 300, 10}, 0xFF0000);
  renderer_.render(stage_);
  stage_.resize(300, 100);
  renderer_.render(stage_);
  rt::PicturePtr shot = renderer_.capture();
  EXPECT_EQ(shot->width, 300);
  EXPECT_EQ(shot->height, 100);
  EXPECT_EQ(shot->pixels[5 * 300 + 280], 0xFFFF0000u);
}

TEST_F(Render, SavesThePictureAsPng) {
  add<rt::Shape>(stage_)->fillRect({0, 0, 100, 100}, 0xFF0000);
  renderer_.render(stage_);
  std::string path = testing::TempDir() + "/render_test.png";
  ASSERT_TRUE(renderer_.savePng(path));
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  unsigned char magic[4] = {};
  SDL_RWread(file, magic, 1, 4);
  SDL_RWclose(file);
  EXPECT_EQ(magic[1], 'P');
  EXPECT_EQ(magic[2], 'N');
  EXPECT_EQ(magic[3], 'G');
  EXPECT_FALSE(renderer_.savePng("/nonexistent-dir/x.png"));
}

// The window renderer on an X server of its own (Mesa's GL renderer, as on the desktop).
class WindowRender : public testing::Test {
 protected:
  static constexpr int kSize = 240;
  void SetUp() override {
    if (!display_.running()) GTEST_SKIP() << "no X display: " << display_.whyNot();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    keepMesaLoaded();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("partial", 0, 0, kSize, kSize, SDL_WINDOW_HIDDEN);
    whole_ = SDL_CreateWindow("whole", 0, 0, kSize, kSize, SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(window_ && whole_) << SDL_GetError();
    partial_ = std::make_unique<rt::sdl::WindowRenderer>(window_, kArt);
  }
  void TearDown() override {
    partial_.reset();
    if (window_) SDL_DestroyWindow(window_);
    if (whole_) SDL_DestroyWindow(whole_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  }
  // The stage drawn whole by a renderer that has drawn nothing before: its first frame goes
  // straight to the window, and the kept frame takes it at the next render.
  rt::PicturePtr drawnWhole() {
    rt::sdl::WindowRenderer fresh(whole_, kArt);
    fresh.render(stage_);
    fresh.render(stage_);
    return fresh.windowPixels();
  }

  rt::headless::XvfbDisplay display_{640, 480};
  SDL_Window* window_ = nullptr;
  SDL_Window* whole_ = nullptr;
  std::unique_ptr<rt::sdl::WindowRenderer> partial_;
  rt::Stage stage_{kSize, kSize};
};

TEST_F(WindowRender, RoundedShapesShowTheirMasksPixelForPixel) {
  addRoundedShapes(stage_);
  rt::PicturePtr shot = drawnWhole();
  ASSERT_TRUE(shot);
  expectShowsRoundedShapes(*shot);
}

// Right after frames that change whole (a scroll), a frame that changes much of the window is
// drawn straight into it rather than whole into the kept frame and copied; a small change after
// it is kept and shows what a whole redraw shows.
TEST_F(WindowRender, AfterAScrollMuchChangedGoesStraightToTheWindowAndLittleIsKept) {
  auto background = std::make_shared<rt::Shape>();
  background->fillRect({0, 0, kSize, kSize}, 0x203040);
  stage_.addChild(background);
  auto block = std::make_shared<rt::Shape>();
  block->fillRoundRect({0, 0, kSize, 80}, 10, 0x3C5877);  // a third of the window
  block->setY(100);
  stage_.addChild(block);
  auto bar = std::make_shared<rt::Shape>();
  bar->fillRect({0, 0, 100, 6}, 0x00CCFF);
  bar->setY(20);
  stage_.addChild(bar);
  partial_->render(stage_);
  for (std::uint32_t colour : {0x402010u, 0x104020u}) {  // a run of whole changes
    background->clear();
    background->fillRect({0, 0, kSize, kSize}, colour);
    partial_->render(stage_);
  }
  block->setY(110);
  partial_->render(stage_);
  EXPECT_FALSE(partial_->windowPixels()) << "much changed after the run";
  bar->setScaleX(0.5);
  partial_->render(stage_);
  rt::PicturePtr shown = partial_->windowPixels();
  rt::PicturePtr whole = drawnWhole();
  ASSERT_TRUE(shown && whole) << "little changed";
  EXPECT_EQ(shown->pixels, whole->pixels);
  bar->setScaleX(0.6);
  partial_->render(stage_);
  ASSERT_FALSE(partial_->lastDrawnAreas().empty());
  EXPECT_LT(partial_->lastDrawnAreas().front().w * partial_->lastDrawnAreas().front().h,
            kSize * kSize / 10);
  shown = partial_->windowPixels();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixels, drawnWhole()->pixels);
}

// After each change of a sequence, the window redrawn only where the frame changed shows
// exactly what a whole redraw shows; small changes redraw a small area (changes far apart, boxes
// of their own), large ones the whole.
TEST_F(WindowRender, RedrawingWhatChangedShowsWhatAWholeRedrawShows) {
  auto engine = std::make_shared<rt::sdl::TtfTextEngine>();
  auto background = std::make_shared<rt::Bitmap>(filledPicture(4, 4, 0xFF203040));
  background->setSmoothing(true);
  background->setScaleX(kSize / 4.0);
  background->setScaleY(kSize / 4.0);
  stage_.addChild(background);
  auto list = std::make_shared<rt::Sprite>();
  list->setClip(rt::Rect{0, 0, kSize, 120});
  for (int i = 0; i < 12; ++i) {
    auto row = std::make_shared<rt::Shape>();
    row->fillRoundRect({4, i * 30.0, kSize - 8.0, 26}, 8, i % 2 ? 0x314861 : 0x3C5877);
    row->fillCircle({20, i * 30.0 + 13}, 8, 0x00CCFF, 0.7);
    list->addChild(row);
  }
  stage_.addChild(list);
  // A scrolled list as the lists' scroller makes one: its items move inside a still clip.
  auto viewport = std::make_shared<rt::Sprite>();
  viewport->setY(30);
  viewport->setClip(rt::Rect{0, 0, kSize, 90});
  auto scrolled = std::make_shared<rt::Sprite>();
  std::vector<std::shared_ptr<rt::Shape>> items;
  auto checks = std::make_shared<rt::Picture>();
  checks->width = checks->height = 40;
  for (int i = 0; i < 40 * 40; ++i)
    checks->pixels.push_back((i + i / 40) % 3 ? 0xFFE0E0E0 : 0xFF802020);
  for (int i = 0; i < 10; ++i) {
    auto item = std::make_shared<rt::Shape>();
    item->fillRect({0, i * 30.0, kSize, 28}, 0x314861);
    item->fillRoundRect({150, i * 30.0 + 4, 80, 20}, 6, 0x3C5877);
    scrolled->addChild(item);
    items.push_back(item);
    auto thumbnail = std::make_shared<rt::Bitmap>(checks);  // shown at half its size
    thumbnail->setSmoothing(true);
    thumbnail->setX(8);
    thumbnail->setY(i * 30.0 + 4.5);
    thumbnail->setScaleX(0.5);
    thumbnail->setScaleY(0.5);
    scrolled->addChild(thumbnail);
  }
  viewport->addChild(scrolled);
  stage_.addChild(viewport);
  auto bar = std::make_shared<rt::Shape>();
  bar->fillRect({0, 0, 100, 6}, 0x00CCFF);
  bar->setX(20);
  bar->setY(150);
  bar->setScaleX(0.1);
  stage_.addChild(bar);
  rt::TextFormat format;
  format.size = 14;
  format.color = 0xFFFFFF;
  auto time = std::make_shared<rt::TextField>(engine);
  time->setFormat(format);
  time->setBox(60, 20);
  time->setText("0:01");
  time->setY(160);
  stage_.addChild(time);
  auto total = std::make_shared<rt::TextField>(engine);
  total->setFormat(format);
  total->setBox(50, 18);
  total->setText("3:20");
  total->setX(186);
  total->setY(221);
  stage_.addChild(total);
  auto field = std::make_shared<rt::TextField>(engine);
  field->setFormat(format);
  field->setBox(120, 20);
  field->setEditable(true);
  field->setText("voz@exemplo.com");
  field->setX(80);
  field->setY(200);
  stage_.addChild(field);
  auto key = std::make_shared<rt::MovieClip>();
  auto up = std::make_shared<rt::Shape>();
  up->fillRect({0, 0, 30, 40}, 0xFFFFFF);
  auto down = std::make_shared<rt::Shape>();
  down->fillRect({0, 0, 30, 40}, 0xAAAAAA);
  key->addChild(up);
  key->addChild(down);
  key->setTotalFrames(2);
  key->addTrack({up, 1, 1, {}});
  key->addTrack({down, 2, 2, {}});
  key->setX(200);
  key->setY(150);
  stage_.addChild(key);
  auto badge = std::make_shared<rt::Bitmap>(filledPicture(8, 8, 0x80FF8000));
  badge->setX(150);
  badge->setY(160);
  badge->setScaleX(3);
  badge->setScaleY(3);
  rt::GlowFilter glow;
  glow.color = 0xFFFF00;
  badge->setGlow(glow);
  stage_.addChild(badge);

  struct Step {
    const char* change;
    std::function<void()> apply;
    bool small;
    bool apart = false;  // changes far apart, drawn in boxes of their own
  };
  const std::vector<Step> steps = {
      {"the bar grows", [&] { bar->setScaleX(0.4); }, true},
      {"the time changes", [&] { time->setText("0:02"); }, true},
      {"the time gets longer", [&] { time->setText("10:02"); }, true},
      {"the bar and the far total change together",
       [&] {
         bar->setScaleX(0.5);
         total->setText("3:19");
       },
       true, true},
      {"a key goes down", [&] { key->gotoAndStop(2); }, true},
      {"the field takes the focus (its caret)", [&] { stage_.setFocus(field.get()); }, true},
      {"typing", [&] { field->typeText("x"); }, true},
      {"the glowing badge moves", [&] { badge->setX(120); }, true},
      {"the badge fades", [&] { badge->setAlpha(0.4); }, true},
      {"the list scrolls", [&] { list->setY(-45); }, false},
      {"the scrolled list moves a whole pixel", [&] { scrolled->setY(-1); }, false},
      {"and half a pixel", [&] { scrolled->setY(-1.5); }, false},
      {"and a quarter of a pixel", [&] { scrolled->setY(-1.75); }, false},
      {"and many pixels", [&] { scrolled->setY(-37.3); }, false},
      {"an item changes as the list scrolls",
       [&] {
         items[2]->clear();
         items[2]->fillRect({0, 60, kSize, 28}, 0x8A4B20);
         scrolled->setY(-41);
       },
       false},
      {"the list reaches its end", [&] { scrolled->setY(-210); }, false},
      {"the list comes back from its end by a fraction", [&] { scrolled->setY(-206.4); }, false},
      {"a row goes", [&] { list->removeChildAt(3); }, false},
      {"the bar shrinks", [&] { bar->setScaleX(0.05); }, true},
      {"the key comes up", [&] { key->gotoAndStop(1); }, true},
      {"the time hides as the key goes down again",
       [&] {
         time->setVisible(false);
         key->gotoAndStop(2);
       },
       true},
      {"the background turns", [&] { background->setPicture(filledPicture(4, 4, 0xFF402010)); },
       false},
  };
  partial_->render(stage_);
  for (const Step& step : steps) {
    step.apply();
    partial_->render(stage_);
    const std::vector<SDL_Rect>& areas = partial_->lastDrawnAreas();
    int drawn = 0;
    SDL_Rect box = areas.empty() ? SDL_Rect{} : areas.front();
    for (const SDL_Rect& a : areas) {
      drawn += a.w * a.h;
      SDL_UnionRect(&box, &a, &box);
    }
    EXPECT_GT(drawn, 0) << step.change;
    if (step.small) {
      EXPECT_LT(drawn, kSize * kSize / 3) << step.change;
    }
    if (step.apart) {
      EXPECT_GE(areas.size(), 2u) << step.change;
      EXPECT_LT(2 * drawn, box.w * box.h) << step.change;
    }
    rt::PicturePtr shown = partial_->windowPixels();
    if (!shown && !step.small) continue;  // the second whole frame in a row: the window's own
    rt::PicturePtr whole = drawnWhole();
    ASSERT_TRUE(shown && whole) << step.change;
    ASSERT_EQ(shown->width, whole->width);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < shown->pixels.size(); ++i)
      differing += shown->pixels[i] != whole->pixels[i];
    EXPECT_EQ(differing, 0u) << step.change;
  }
  // Nothing changed: nothing is drawn.
  partial_->render(stage_);
  EXPECT_TRUE(partial_->lastDrawnAreas().empty());
}

// The web view's picture drawn anew in part (the page redrew a box of it): the window redraws
// only around where that box lands, and shows what a whole redraw shows.
TEST_F(WindowRender, APageDrawnInPartRedrawsOnlyWhereItLands) {
  auto background = std::make_shared<rt::Shape>();
  background->fillRect({0, 0, kSize, kSize}, 0x203040);
  stage_.addChild(background);
  rt::headless::FakeWebView web;
  web.setViewport({20, 40, 200, 112});
  web.attach();
  partial_.reset();  // the window's renderer is to draw the web view
  rt::sdl::WindowRenderer partial(window_, kArt, &web);
  partial.render(stage_);
  partial.render(stage_);
  EXPECT_TRUE(partial.lastDrawnAreas().empty());  // the page has not drawn since
  const rt::Rect box{10, 10, 30, 20};
  web.paint(box, 0xFF00FF00);
  partial.render(stage_);
  const std::vector<SDL_Rect>& areas = partial.lastDrawnAreas();
  ASSERT_FALSE(areas.empty());
  // On the window the box lies at (30, 50); a smoothed copy reaches a pixel further.
  const SDL_Rect reach{27, 47, 36, 26};
  for (const SDL_Rect& a : areas) {
    SDL_Rect outside{};
    SDL_UnionRect(&a, &reach, &outside);
    EXPECT_TRUE(outside.x == reach.x && outside.y == reach.y && outside.w == reach.w &&
                outside.h == reach.h)
        << "drawn " << a.x << "," << a.y << " " << a.w << "x" << a.h;
  }
  rt::PicturePtr shown = partial.windowPixels();
  rt::sdl::WindowRenderer fresh(whole_, kArt, &web);
  fresh.render(stage_);
  fresh.render(stage_);
  rt::PicturePtr whole = fresh.windowPixels();
  ASSERT_TRUE(shown && whole);
  EXPECT_EQ(shown->pixels[std::size_t(60) * kSize + 40], 0xFF00FF00u);
  EXPECT_TRUE(shown->pixels == whole->pixels);
}

// The page's colours reach the window as they are, written whole and in part: red, green and
// blue each keep their place.
TEST_F(WindowRender, APagesColoursReachTheWindowAsTheyAre) {
  auto background = std::make_shared<rt::Shape>();
  background->fillRect({0, 0, kSize, kSize}, 0x203040);
  stage_.addChild(background);
  rt::headless::FakeWebView web;
  web.setViewport({20, 40, 200, 112});  // shown at its own size
  web.attach();
  partial_.reset();
  rt::sdl::WindowRenderer partial(window_, kArt, &web);
  struct Case {
    const char* what;
    rt::Rect box;  // in the page's pixels
    std::uint32_t argb;
  };
  const Case cases[] = {
      {"the whole page", {0, 0, 200, 112}, 0xFF2060A0},
      {"a part of it", {10, 10, 30, 20}, 0xFFC08010},
      {"another part", {100, 50, 40, 30}, 0xFF0A14F0},
  };
  std::vector<std::uint32_t> page(200 * 112, 0);
  for (const Case& c : cases) {
    web.paint(c.box, c.argb);
    for (int y = int(c.box.y); y < int(c.box.bottom()); ++y)
      for (int x = int(c.box.x); x < int(c.box.right()); ++x)
        page[std::size_t(y) * 200 + x] = c.argb;
    partial.render(stage_);
    rt::PicturePtr shown = partial.windowPixels();
    ASSERT_TRUE(shown) << c.what;
    for (int y = 0; y < 112; ++y)
      for (int x = 0; x < 200; ++x)
        ASSERT_EQ(shown->pixels[std::size_t(40 + y) * kSize + 20 + x],
                  page[std::size_t(y) * 200 + x])
            << c.what << " at " << x << "," << y;
  }
}

// The window renderer on a window that shows, checked by what the X server shows of it: a mark
// painted on the window by the X server stays where the renderer presented nothing.
class WindowPresent : public WindowRender {
 protected:
  void SetUp() override {
    WindowRender::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SDL_ShowWindow(window_);
    SDL_VERSION(&wm_.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &wm_)) << SDL_GetError();
    ASSERT_EQ(wm_.subsystem, SDL_SYSWM_X11);
    background_->fillRect({0, 0, kSize, kSize}, 0x203040);
    stage_.addChild(background_);
    bar_->fillRect({0, 0, 100, 6}, 0x00CCFF);
    bar_->setX(20);
    bar_->setY(20);
    bar_->setScaleX(0.2);
    stage_.addChild(bar_);
    total_->fillRect({0, 0, 30, 12}, 0xFFFFFF);
    total_->setX(200);
    total_->setY(220);
    stage_.addChild(total_);
  }

  // What the X server shows of the window, opaque ARGB.
  rt::PicturePtr shownByX() const {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    XImage* image = XGetImage(wm_.info.x11.display, wm_.info.x11.window, 0, 0, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (!image) return nullptr;
    auto picture = filledPicture(width, height, 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        picture->pixels[std::size_t(y) * width + x] =
            std::uint32_t(XGetPixel(image, x, y)) | kBlack;
    XDestroyImage(image);
    return picture;
  }
  // The X server paints `box` of the window in `rgb`, under the renderer's feet.
  void markTheWindow(const SDL_Rect& box, std::uint32_t rgb = 0xFF00FF) const {
    Display* display = wm_.info.x11.display;
    GC gc = XCreateGC(display, wm_.info.x11.window, 0, nullptr);
    XSetForeground(display, gc, rgb);
    XFillRectangle(display, wm_.info.x11.window, gc, box.x, box.y, unsigned(box.w),
                   unsigned(box.h));
    XFreeGC(display, gc);
    XSync(display, False);
  }
  // Paints a mark into a picture as markTheWindow() paints it on the window.
  static void mark(rt::Picture& picture, const SDL_Rect& box, std::uint32_t rgb = 0xFF00FF) {
    for (int y = box.y; y < box.y + box.h; ++y)
      for (int x = box.x; x < box.x + box.w; ++x)
        picture.pixels[std::size_t(y) * picture.width + x] = rgb | kBlack;
  }
  // A small change, presented in its box only, so that the back buffer holds the frame.
  void growTheBar() {
    bar_->setScaleX(bar_->scaleX() + 0.05);
    partial_->render(stage_);
  }
  void turnTheBackground(std::uint32_t rgb) {
    background_->clear();
    background_->fillRect({0, 0, kSize, kSize}, rgb);
    partial_->render(stage_);
  }

  SDL_SysWMinfo wm_{};
  std::shared_ptr<rt::Shape> background_ = std::make_shared<rt::Shape>();
  std::shared_ptr<rt::Shape> bar_ = std::make_shared<rt::Shape>();
  std::shared_ptr<rt::Shape> total_ = std::make_shared<rt::Shape>();
};

// A frame that changes in part reaches the window in the boxes that changed and nowhere else:
// a mark outside them stays, and everything else is what a whole redraw shows.
TEST_F(WindowPresent, OnlyTheBoxesThatChangedReachTheWindow) {
  struct Case {
    const char* change;
    std::function<void()> apply;
    SDL_Rect markOutside;
  };
  const std::vector<Case> cases = {
      {"the bar grows", [&] { bar_->setScaleX(0.6); }, {100, 120, 40, 40}},
      {"the bar and the far total change: the mark between them stays",
       [&] {
         bar_->setScaleX(0.3);
         total_->setX(190);
       },
       {100, 120, 40, 40}},
      {"the bar changes right beside the mark", [&] { bar_->setScaleX(0.5); }, {20, 30, 60, 8}},
  };
  partial_->render(stage_);
  growTheBar();
  for (const Case& c : cases) {
    markTheWindow(c.markOutside);
    c.apply();
    partial_->render(stage_);
    rt::PicturePtr shown = shownByX();
    rt::PicturePtr whole = drawnWhole();
    ASSERT_TRUE(shown && whole) << c.change;
    ASSERT_EQ(shown->width, whole->width);
    ASSERT_EQ(shown->height, whole->height);
    rt::Picture expected = *whole;
    mark(expected, c.markOutside);
    EXPECT_TRUE(shown->pixels == expected.pixels) << c.change;
    // The next case starts from a window without the mark.
    partial_->windowExposed();
    partial_->render(stage_);
  }
}

// Where the window's back buffer or what it shows can no longer be trusted, the whole frame is
// presented: after frames that changed whole (swapped), when the window was exposed and when it
// was resized. The mark painted before goes, and the window shows what a whole redraw shows.
TEST_F(WindowPresent, TheWholeFrameReachesTheWindowWhereTheWindowMayNotHoldIt) {
  struct Case {
    const char* what;
    std::function<void()> before;  // rendered before the window is marked
    std::function<void()> after;   // then rendered
  };
  const std::vector<Case> cases = {
      {"a small change right after whole changes",
       [&] {
         turnTheBackground(0x402010);
         turnTheBackground(0x104020);
       },
       [&] { bar_->setScaleX(0.7); }},
      {"exposed with nothing changed", [] {}, [&] { partial_->windowExposed(); }},
      {"exposed as a small change comes", [] {},
       [&] {
         partial_->windowExposed();
         bar_->setScaleX(0.4);
       }},
      {"exposed right after whole changes",
       [&] {
         turnTheBackground(0x203040);
         turnTheBackground(0x402010);
       },
       [&] { partial_->windowExposed(); }},
      {"resized", [] {},
       [&] {
         SDL_SetWindowSize(window_, 200, 220);
         SDL_SetWindowSize(whole_, 200, 220);
         SDL_PumpEvents();  // the renderers hear of it, as in the desktop's loop
       }},
  };
  partial_->render(stage_);
  for (const Case& c : cases) {
    growTheBar();
    c.before();
    markTheWindow({100, 120, 40, 40});
    c.after();
    partial_->render(stage_);
    rt::PicturePtr shown = shownByX();
    rt::PicturePtr whole = drawnWhole();
    ASSERT_TRUE(shown && whole) << c.what;
    ASSERT_EQ(shown->width, whole->width) << c.what;
    ASSERT_EQ(shown->height, whole->height) << c.what;
    EXPECT_TRUE(shown->pixels == whole->pixels) << c.what;
  }
}

// A window turned between the renderer's start and its first frame (the piano face opened at
// start) has buffers of its old size: the first frame still reaches the window whole, where a
// copy of its boxes would be an X error that ends the program.
TEST_F(WindowPresent, AWindowResizedBeforeItsFirstFrameShowsItWhole) {
  SDL_SetWindowSize(window_, 230, 140);
  SDL_SetWindowSize(whole_, 230, 140);
  SDL_PumpEvents();
  partial_->render(stage_);
  rt::PicturePtr shown = shownByX();
  rt::PicturePtr whole = drawnWhole();
  ASSERT_TRUE(shown && whole);
  ASSERT_EQ(shown->width, whole->width);
  ASSERT_EQ(shown->height, whole->height);
  EXPECT_TRUE(shown->pixels == whole->pixels);
}

// Where the window's GL cannot present boxes (OpenGL ES here), a texture keeps the frame. The
// first frame goes straight to the window, which shows it the sooner, and into the texture
// before the next one; a small change is drawn into the texture alone and the window gets the
// whole of it, the mark included.
TEST_F(WindowPresent, WithoutBoxesTheKeptFrameReachesTheWindowWhole) {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
  partial_.reset();
  auto partial = std::make_unique<rt::sdl::WindowRenderer>(window_, kArt);
  rt::sdl::WindowRenderer fresh(whole_, kArt);
  SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &wm_));  // SDL made the window anew for OpenGL ES
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(SDL_GetRenderer(window_), &info) != 0 ||
      std::string(info.name) != "opengles2")
    GTEST_SKIP() << "no OpenGL ES renderer here";
  partial->render(stage_);
  ASSERT_EQ(partial->lastDrawnAreas().size(), 1u);
  EXPECT_EQ(partial->lastDrawnAreas().front().w * partial->lastDrawnAreas().front().h,
            kSize * kSize);
  EXPECT_FALSE(partial->windowPixels()) << "the first frame is kept in no texture";
  rt::PicturePtr shownFirst = shownByX();
  partial->render(stage_);
  EXPECT_TRUE(partial->lastDrawnAreas().empty());
  rt::PicturePtr first = partial->windowPixels();
  ASSERT_TRUE(first && shownFirst);
  EXPECT_TRUE(shownFirst->pixels == first->pixels) << "the first frame showed at once";
  bar_->setScaleX(0.3);
  partial->render(stage_);
  markTheWindow({100, 120, 40, 40});
  bar_->setScaleX(0.6);
  partial->render(stage_);
  ASSERT_FALSE(partial->lastDrawnAreas().empty());
  EXPECT_LT(partial->lastDrawnAreas().front().w * partial->lastDrawnAreas().front().h,
            kSize * kSize / 10);
  rt::PicturePtr kept = partial->windowPixels();
  fresh.render(stage_);
  fresh.render(stage_);
  rt::PicturePtr whole = fresh.windowPixels();
  rt::PicturePtr shown = shownByX();
  ASSERT_TRUE(kept && whole && shown);
  EXPECT_TRUE(kept->pixels == whole->pixels);
  EXPECT_TRUE(shown->pixels == whole->pixels);
}

}  // namespace
