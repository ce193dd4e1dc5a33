// runtime/sdl/tree_painter: a long list drawn from its items near the screen shows, pixel for
// pixel, what a walk of every item shows, whatever happens to the list as it scrolls; offscreen
// and in the window redrawn where it changed.
#include "runtime/sdl/tree_painter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <SDL.h>

#include "runtime/display/stage.h"
#include "runtime/headless/rig/xvfb_display.h"
#include "runtime/sdl/sdl_renderer.h"
#include "runtime/sdl/ttf_text.h"

#include "tests/support/mesa_loaded.h"

namespace {

using tonvika::test::keepMesaLoaded;

const std::string kArt = std::string(TONVIKA_TEST_FIXTURES) + "/runtime/svg";
constexpr int kSize = 320;
constexpr int kItems = 60;
constexpr double kItemStep = 24;

std::shared_ptr<rt::Picture> checks(int side) {
  auto picture = std::make_shared<rt::Picture>();
  picture->width = picture->height = side;
  for (int i = 0; i < side * side; ++i)
    picture->pixels.push_back((i + i / side) % 3 ? 0xFFE0E0E0 : 0xC0802020);
  return picture;
}

std::shared_ptr<rt::Picture> filled(int side, std::uint32_t argb) {
  auto picture = std::make_shared<rt::Picture>();
  picture->width = picture->height = side;
  picture->pixels.assign(std::size_t(side) * side, argb);
  return picture;
}

// A list item as the app's lists have them: a rounded background, a thumbnail and a title.
std::shared_ptr<rt::Sprite> makeItem(int i, const rt::TextEnginePtr& engine) {
  auto item = std::make_shared<rt::Sprite>();
  auto background = std::make_shared<rt::Shape>();
  background->fillRoundRect({0, 0, 200, 22}, 6, i % 2 ? 0x314861 : 0x3C5877);
  item->addChild(background);
  auto thumbnail = std::make_shared<rt::Bitmap>(checks(40));
  thumbnail->setSmoothing(true);
  thumbnail->setScaleX(0.45);
  thumbnail->setScaleY(0.45);
  thumbnail->setX(3);
  thumbnail->setY(1.5);
  item->addChild(thumbnail);
  auto title = std::make_shared<rt::TextField>(engine);
  rt::TextFormat format;
  format.size = 13;
  format.color = 0xFFFFFF;
  title->setFormat(format);
  title->setBox(150, 18);
  title->setText("Exercício " + std::to_string(i + 1));
  title->setX(30);
  title->setY(2);
  item->addChild(title);
  item->setY(i * kItemStep);
  return item;
}

// A stage with a clipped viewport, the content that scrolls in it and the list's items, and an
// opaque band over the viewport's top under which the items pass. The items lie in the content
// itself, or (`grouped`) in groups too small to be searched by position, where every one is
// visited: the same drawing, the whole walk.
struct ListScene {
  ListScene(bool grouped, const rt::TextEnginePtr& engine) : grouped(grouped) {
    auto background = std::make_shared<rt::Shape>();
    background->fillRect({0, 0, kSize, kSize}, 0x203040);
    stage.addChild(background);
    viewport->setX(40);
    viewport->setY(60);
    viewport->setClip(rt::Rect{0, 0, 160, 110});  // a small part of the window: drawn in part
    viewport->addChild(content);
    stage.addChild(viewport);
    for (int i = 0; i < kItems; ++i) {
      if (i % 10 == 0 && grouped) content->addChild(std::make_shared<rt::Sprite>());
      items.push_back(makeItem(i, engine));
      holderOf(i).addChild(items.back());
    }
    auto band = std::make_shared<rt::Bitmap>(filled(4, 0xFF506070));
    band->setScaleX(kSize / 4.0);
    band->setScaleY(90 / 4.0);
    stage.addChild(band);
  }

  rt::Sprite& holderOf(int i) const {
    return grouped ? static_cast<rt::Sprite&>(*content->childAt(std::size_t(i) / 10)) : *content;
  }
  // A new item before item `at`.
  void insert(int at, std::shared_ptr<rt::Sprite> item) {
    rt::Sprite& holder = *items.at(std::size_t(at))->parent();
    holder.addChildAt(item, *holder.childIndex(items[std::size_t(at)].get()));
    items.insert(items.begin() + at, std::move(item));
  }
  void remove(int at) {
    items.at(std::size_t(at))->parent()->removeChild(items[std::size_t(at)].get());
    items.erase(items.begin() + at);
  }

  bool grouped;
  rt::Stage stage{kSize, kSize};
  std::shared_ptr<rt::Sprite> viewport = std::make_shared<rt::Sprite>();
  std::shared_ptr<rt::Sprite> content = std::make_shared<rt::Sprite>();
  std::vector<std::shared_ptr<rt::Sprite>> items;
};

struct ListChange {
  const char* what;
  std::function<void(ListScene&, const rt::TextEnginePtr&)> apply;
};

// One after another, as a list meets them while it scrolls.
std::vector<ListChange> listChanges() {
  using Scene = ListScene;
  using Engine = rt::TextEnginePtr;
  return {
      {"at rest", [](Scene&, const Engine&) {}},
      {"scrolled by a fraction, items half inside the clip",
       [](Scene& s, const Engine&) { s.content->setY(-37.5); }},
      {"scrolled on by a quarter pixel", [](Scene& s, const Engine&) { s.content->setY(-37.75); }},
      {"scrolled far", [](Scene& s, const Engine&) { s.content->setY(-611.25); }},
      {"an item moves within its place",
       [](Scene& s, const Engine&) { s.items[28]->setY(s.items[28]->y() + 7); }},
      {"an item is hidden", [](Scene& s, const Engine&) { s.items[30]->setVisible(false); }},
      {"an item is added as the list scrolls",
       [](Scene& s, const Engine& engine) {
         auto added = makeItem(100, engine);
         added->setY(s.items[31]->y() - 5);
         s.insert(31, added);
         s.content->setY(-600);
       }},
      {"an item is removed as the list scrolls",
       [](Scene& s, const Engine&) {
         s.remove(27);
         s.content->setY(-590.5);
       }},
      {"an item taller than the view",
       [](Scene& s, const Engine&) {
         auto tall = std::make_shared<rt::Shape>();
         tall->fillRect({150, 0, 30, 400}, 0xC08040, 0.6);
         s.items[20]->addChild(tall);
       }},
      {"an item just under the view glows into it",
       [](Scene& s, const Engine&) {
         s.content->setY(113 - s.items[26]->y());
         rt::GlowFilter glow;
         glow.color = 0xFFFF00;
         s.items[26]->childAt(0)->setGlow(glow);  // its background
       }},
      {"the content flipped upside down and narrowed",
       [](Scene& s, const Engine&) {
         s.items[26]->childAt(0)->setGlow(std::nullopt);
         s.content->setScaleY(-1);
         s.content->setY(900);
         s.content->setScaleX(0.75);
       }},
      {"the content shrunk to half and upright",
       [](Scene& s, const Engine&) {
         s.content->setScaleY(0.5);
         s.content->setScaleX(0.5);
         s.content->setY(-200);
       }},
      {"an item moves over others, out of the list's order",
       [](Scene& s, const Engine&) {
         s.content->setScaleY(1);
         s.content->setScaleX(1);
         s.content->setY(-300.5);
         s.items[15]->setY(330);
       }},
  };
}

std::size_t differingPixels(const rt::Picture& a, const rt::Picture& b) {
  if (a.width != b.width || a.height != b.height) return a.pixels.size() + 1;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) differing += a.pixels[i] != b.pixels[i];
  return differing;
}

class ListDrawing : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
  void TearDown() override { SDL_Quit(); }
};

TEST_F(ListDrawing, OffscreenTheListShowsWhatAWalkOfEveryItemShows) {
  auto engine = std::make_shared<rt::sdl::TtfTextEngine>();
  ListScene list(false, engine), walked(true, engine);
  rt::sdl::OffscreenRenderer listRenderer(kArt), walkedRenderer(kArt);
  for (const ListChange& change : listChanges()) {
    change.apply(list, engine);
    change.apply(walked, engine);
    listRenderer.render(list.stage);
    walkedRenderer.render(walked.stage);
    rt::PicturePtr shown = listRenderer.capture(), whole = walkedRenderer.capture();
    ASSERT_TRUE(shown && whole) << change.what;
    EXPECT_EQ(differingPixels(*shown, *whole), 0u) << change.what;
  }
}

// The window keeps its last frame and redraws only where the list changed, items passing
// under the band included; it shows what a whole walk drawn whole shows.
TEST(ListInTheWindow, RedrawnWhereItChangedItShowsWhatAWalkOfEveryItemShows) {
  rt::headless::XvfbDisplay display(640, 480);
  if (!display.running()) GTEST_SKIP() << "no X display: " << display.whyNot();
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  keepMesaLoaded();
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("list", 0, 0, kSize, kSize, SDL_WINDOW_HIDDEN);
  SDL_Window* whole = SDL_CreateWindow("walked", 0, 0, kSize, kSize, SDL_WINDOW_HIDDEN);
  ASSERT_TRUE(window && whole) << SDL_GetError();
  {
    auto engine = std::make_shared<rt::sdl::TtfTextEngine>();
    ListScene list(false, engine), walked(true, engine);
    rt::sdl::WindowRenderer partial(window, kArt);
    partial.render(list.stage);
    for (const ListChange& change : listChanges()) {
      change.apply(list, engine);
      change.apply(walked, engine);
      partial.render(list.stage);
      if (partial.lastDrawnAreas().empty()) continue;  // nothing changed, nothing drawn
      rt::PicturePtr shown = partial.windowPixels();
      const SDL_Rect& first = partial.lastDrawnAreas().front();
      if (!shown && first.w == kSize && first.h == kSize)
        continue;  // a second whole frame: the window's own
      rt::sdl::WindowRenderer fresh(whole, kArt);
      fresh.render(walked.stage);
      rt::PicturePtr drawn = fresh.windowPixels();
      ASSERT_TRUE(shown && drawn) << change.what;
      EXPECT_EQ(differingPixels(*shown, *drawn), 0u) << change.what;
    }
  }
  SDL_DestroyWindow(window);
  SDL_DestroyWindow(whole);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
}

}  // namespace
