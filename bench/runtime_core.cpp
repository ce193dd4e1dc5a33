// The runtime core's per-refresh work: laying out a long text with the real fonts and hit
// testing a keyboard-sized tree; and building a long list with and without its items'
// listeners. Slides, frames and presses in the real window: desktop_loop.cpp.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/display/stage.h"
#include "runtime/sdl/ttf_text.h"
#include "runtime/text/text.h"

namespace {

void BM_LayoutLongText(benchmark::State& state) {
  rt::sdl::TtfTextEngine engine;
  rt::TextFormat format;
  format.size = 37;
  format.align = rt::TextAlign::Justify;
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "Respire fundo e solte o ar devagar, sustentando a nota até o fim. ";
  for (auto _ : state) {
    benchmark::DoNotOptimize(rt::layoutText(engine, format, text, 1000, true));
  }
}
BENCHMARK(BM_LayoutLongText);

void BM_HitTestKeyboard(benchmark::State& state) {
  auto stage = std::make_shared<rt::Stage>(1920, 1080);
  auto keys = std::make_shared<rt::Sprite>();
  keys->setClip(rt::Rect{0, 0, 1920, 600});
  for (int i = 0; i < 60; ++i) {
    auto key = std::make_shared<rt::Sprite>();
    auto face = std::make_shared<rt::Shape>();
    face->fillRect({0, 0, 90, 600}, 0xFFFFFF);
    key->addChild(face);
    key->setX(i * 92.0);
    key->setMouseChildren(false);
    keys->addChild(key);
  }
  stage->addChild(keys);
  double x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(stage->hitTest({x, 300}));
    x = x > 1900 ? 0 : x + 37;
  }
}
BENCHMARK(BM_HitTestKeyboard);

// A list of 300 items built, shown and let go, without (0) and with (1) the touch-down,
// touch-up and roll-out listeners that each item binds: the listener handles' share of it.
void BM_ListOf300Items(benchmark::State& state) {
  const bool bound = state.range(0) == 1;
  auto stage = std::make_shared<rt::Stage>(1080, 1920);
  int touches = 0;
  for (auto _ : state) {
    auto list = std::make_shared<rt::Sprite>();
    std::vector<rt::ListenerHandle> listeners;
    for (int i = 0; i < 300; ++i) {
      auto item = std::make_shared<rt::Shape>();
      item->fillRect({0, 0, 1080, 200}, 0x223344);
      item->setY(i * 200.0);
      for (rt::EventType type :
           {rt::EventType::TouchDown, rt::EventType::TouchUp, rt::EventType::RollOut}) {
        if (bound)
          listeners.push_back(item->addListener(type, [&touches](rt::Event&) { ++touches; }));
      }
      list->addChild(item);
    }
    stage->addChild(list);
    stage->removeChild(list.get());
  }
  benchmark::DoNotOptimize(touches);
}
BENCHMARK(BM_ListOf300Items)->Arg(0)->Arg(1);

}  // namespace
