// Rendering one frame of a list offscreen: 1000 items with about 10 on screen should cost
// about what 10 items cost. Compare BM_RenderList/1000 with BM_RenderList/10.
#include <memory>

#include <benchmark/benchmark.h>

#include <SDL.h>

#include "runtime/display/stage.h"
#include "runtime/sdl/sdl_renderer.h"
#include "runtime/sdl/ttf_text.h"

#include "tonvika_settings.h"

namespace {

constexpr double kItemHeight = 192;  // ten items fill a 1920-pixel screen

std::shared_ptr<rt::TextField> label(const rt::TextEnginePtr& engine, const std::string& text,
                                     double size, double y) {
  auto field = std::make_shared<rt::TextField>(engine);
  rt::TextFormat format;
  format.size = size;
  format.color = 0xCCCCCC;
  field->setFormat(format);
  // The box height follows the font size: 46 gives 59.8 and 34 gives 44.2.
  field->setBox(800, size * 1.3);
  field->setText(text);
  field->setX(230);
  field->setY(y);
  return field;
}

std::shared_ptr<rt::Sprite> makeItem(int i, const rt::TextEnginePtr& engine) {
  auto item = std::make_shared<rt::Sprite>();
  // Items stack without gaps: item 9 spans 1728 to 1920, so item 10 and later ones start below the
  // stage.
  item->setY(i * kItemHeight);
  auto background = std::make_shared<rt::Shape>();
  // The card is 176 high and starts at 8, which leaves 8 free below it and 16 between neighbouring
  // cards.
  background->fillRoundRect({20, 8, 1040, kItemHeight - 16}, 24, 0x314861);
  background->fillCircle({1000, 40}, 14, 0x00CCFF);
  item->addChild(background);
  auto icon = std::make_shared<rt::Bitmap>();
  icon->setVector("sample/note_icon.svg", 160, 160);
  icon->setX(40);
  icon->setY(16);
  item->addChild(icon);
  item->addChild(label(engine, "Aula " + std::to_string(i + 1), 46, 24));
  item->addChild(label(engine, "Aquecimento vocal e escalas", 34, 90));
  return item;
}

void BM_RenderList(benchmark::State& state) {
  SDL_Init(0);
  {
    // The inner block makes the renderer, stage and engine go out of scope before SDL_Quit runs.
    auto engine = std::make_shared<rt::sdl::TtfTextEngine>();
    rt::Stage stage(1080, 1920);
    auto list = std::make_shared<rt::Sprite>();
    list->setClip(rt::Rect{0, 0, 1080, 1920});
    for (int i = 0; i < state.range(0); ++i) list->addChild(makeItem(i, engine));
    stage.addChild(list);
    rt::sdl::OffscreenRenderer renderer(std::string(tonvika::settings::assetDir) + "/art");
    // Done ahead of the timed loop, so this one-off cost stays out of the figures.
    renderer.render(stage);  // rasterises the artwork and the texts once
    // Nothing in the stage changes between iterations, so each one renders the same still list.
    for (auto _ : state) renderer.render(stage);
  }
  SDL_Quit();
}
// Both runs show the same ten items; the second adds 990 outside the clip.
BENCHMARK(BM_RenderList)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
