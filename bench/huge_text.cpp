// The frame after a banner's texts change, as the banner sets them when its picture arrives:
// a title of 100 KB should cost about what a title of one line costs, since its box shows one
// line. Compare BM_BannerTextsChange/100000 with BM_BannerTextsChange/30, and the wrapped
// description of 2 MB (BM_BannerDescriptionChange/2000000) with one of 60 bytes.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <SDL.h>

#include "runtime/display/stage.h"
#include "runtime/sdl/sdl_renderer.h"
#include "runtime/sdl/ttf_text.h"

#include "tonvika_settings.h"

namespace {

// The piano banner's title and description boxes, as the artwork places them.
std::shared_ptr<rt::TextField> bannerField(const rt::TextEnginePtr& engine, double size,
                                           double height, bool wrap) {
  auto field = std::make_shared<rt::TextField>(engine);
  rt::TextFormat format;
  format.size = size;
  format.color = 0xFFFFFF;
  field->setFormat(format);
  field->setBox(1000, height);
  field->setWordWrap(wrap);
  field->setMultiline(wrap);
  field->setX(40);
  field->setY(86);
  return field;
}

// Each round sets a text not seen before (as a new banner does) and renders the frame.
void renderAfterChanges(benchmark::State& state, const std::string& text, double size,
                        double height, bool wrap) {
  SDL_Init(0);
  {
    auto engine = std::make_shared<rt::sdl::TtfTextEngine>();
    rt::Stage stage(1920, 1080);
    auto field = bannerField(engine, size, height, wrap);
    stage.addChild(field);
    rt::sdl::OffscreenRenderer renderer(std::string(tonvika::settings::assetDir) + "/art");
    int round = 0;
    for (auto _ : state) {
      field->setText(std::to_string(round++) + text);
      renderer.render(stage);
    }
  }
  SDL_Quit();
}

void BM_BannerTextsChange(benchmark::State& state) {
  renderAfterChanges(state, std::string(static_cast<std::size_t>(state.range(0)), 'x'), 54, 70,
                     false);
}
BENCHMARK(BM_BannerTextsChange)->Arg(30)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BannerDescriptionChange(benchmark::State& state) {
  std::string words;
  while (words.size() < static_cast<std::size_t>(state.range(0))) words += "palavra ";
  renderAfterChanges(state, words, 34, 50, true);
}
BENCHMARK(BM_BannerDescriptionChange)->Arg(60)->Arg(2000000)->Unit(benchmark::kMillisecond);

}  // namespace
