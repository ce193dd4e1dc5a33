// The lesson-video list as a user meets it, on the test harness with the real fonts, picture
// decoding and artwork, drawn by the offscreen renderer on a 1080 x 1920 phone.
//
// BM_FlingFrame: a finger flings the built list and lets it glide to rest; each frame is the
// app's turn (touch, scroller, slides) plus drawing the screen. Reported: p99 frame time in ms
// over the fling, for 100 and 1,000 items. The goal is p99 within one 60 Hz frame (16.7 ms) and
// a 1000:100 ratio under 1.2: only what is on screen may cost.
//
// BM_BuildItems: the answer of 100 records arrives and every thumbnail is answered as soon as
// it is asked for; the time from the answer to the last item shown, per item.
//
// A module's exercises page, reached as a user does (the library tab, a pack, a module):
// BM_ExerciseDragFrame: a finger drags the built exercise list up and lifts; the list eases
// after it and comes to rest. Each frame is the app's turn plus drawing the screen. Reported:
// p99 frame time in ms for 20 and 200 exercises and the frames it took; the goal is p99 within
// one 60 Hz frame and a 200:20 ratio under 1.2. BM_StillPage: once the list rests, the frames
// drawn per second. BM_BuildExercises: the exercises answer arrives; the time to the last item
// shown, per item.
//
// Lists far longer than the app shows (run each on its own, --benchmark_filter, for its
// memory): BM_LongVideoList: 100,000 video records, every one naming a picture that the fake
// server answers with the demo thumbnail's bytes as soon as it is asked for; each frame is the
// app's turn plus drawing the screen, while the list builds and then while it is scrolled
// through, screen by screen. Reported: the first item's time from the answer, the longest
// frame of the build and of the scroll, the process's peak memory. Goals: 1 s, 50 ms, 300 MB.
// BM_LongAudioList: 1,000,000 empty records (3 MB) as a video's practice audios, the page
// opened as a user does; the longest frame until the list shows, the longest of the frames
// that read the answer (before its first item is built), the longest app's turn among them
// (the frame without its drawing), their number, and the peak memory. Goal: 50 ms.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <SDL.h>

#include "runtime/display/inspect.h"
#include "runtime/headless/rig/harness.h"
#include "runtime/sdl/sdl_renderer.h"

#include "net/api.h"

#include "browser/list_screen.h"

#include "bench/support/list_answers.h"
#include "tonvika_settings.h"

namespace {

using namespace tonvika;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 1000.0 / 60;

// A thumbnail of the demo server (384 x 216 JPEG).
std::string thumbnailBytes() {
  std::ifstream in(std::string(settings::assetDir) +
                       "/../server/content/mobile/listas/videos/imagens/aquecimento.jpg",
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The list screen on its own portrait face, its requests answered by the benchmark.
struct PortraitFace {
  PortraitFace() {
    state.ref_screenResolutionX = 1080;
    state.ref_screenResolutionY = 1920;
    state.ref_resolution = "Wide";
    net::setServerBases(state, "http://127.0.0.1:9/");
    screen = std::make_unique<ListScreen>(harness.runtime(), state, AppSettings{});
    harness.stage().addChild(screen->view());
  }

  void answerVideos(int count) {
    harness.http().respondTo("request_list_videos.php", 200, videoAnswer(count));
    harness.advance(0);
  }
  void answerThumbnails(const std::string& picture) {
    while (harness.http().respondTo("videos/imagens/", 200, picture)) harness.advance(0);
  }

  rt::headless::Harness harness;
  AppState state;
  std::unique_ptr<ListScreen> screen;
};

void tapAt(rt::headless::Harness& harness, const rt::DisplayObject& item) {
  rt::Point centre = rt::centreOnStage(item);
  harness.touchDownAt(centre.x, centre.y);
  harness.touchUpAt(centre.x, centre.y);
}

// The portrait face on a module's exercises page, its requests answered by the benchmark.
struct ExercisesPageFace : PortraitFace {
  ExercisesPageFace() {
    harness.http().respondTo("exercicios=packs", 200,
                             R"([{"pack":"Pack Intermediário","nome_img":"p.jpg"}])");
    harness.advance(0);
    harness.http().respondTo("exercicios/imagens/", 404, "");
    harness.touchDown("listas_mc/menu_bt_exercicios_mc");
    harness.advance(1100);
    tapAt(harness, *screen->packs().item(0));
    harness.advance(1100);
    harness.http().respondTo("exercicios=modulos", 200,
                             R"([{"modulo":"Extensão Vocal","id_video":"v"}])");
    harness.advance(0);
    tapAt(harness, *screen->modulesPage().modules().item(0));
    harness.advance(1100);
  }
  void answerExercises(int count) {
    harness.http().respondTo("exercicios=exercicios", 200, exerciseAnswer(count));
    harness.advance(0);
  }
};

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  std::size_t index =
      std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[index];
}

// Per iteration: a finger moves by dy from `from` over 150 ms, then frames run until `moving`
// says the list rests; each frame is the app's turn plus drawing the screen. `rewind` puts the
// list back between iterations, untimed. Reports the frames' p99 and median in ms.
template <class Moving, class Rewind>
void timeGestureFrames(benchmark::State& state, rt::headless::Harness& harness, rt::Point from,
                       double dy, Moving moving, Rewind rewind) {
  rt::sdl::OffscreenRenderer renderer(std::string(settings::assetDir) + "/art");
  renderer.render(harness.stage());  // the artwork and texts of the first screen, once
  std::vector<double> frames;
  auto frame = [&](double ms) {
    auto start = Clock::now();
    harness.advance(ms);
    renderer.render(harness.stage());
    frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  };
  for (auto _ : state) {
    rt::drag(harness.stage(), from, {0, dy}, 150, frame);
    while (moving()) frame(kFrameMs);
    state.PauseTiming();
    rewind();
    state.ResumeTiming();
  }
  state.counters["p99_ms"] = percentile(frames, 0.99);
  state.counters["median_ms"] = percentile(frames, 0.5);
  state.counters["frames"] = static_cast<double>(frames.size());
}

void BM_FlingFrame(benchmark::State& state) {
  SDL_Init(0);
  {
    PortraitFace face;
    face.answerVideos(static_cast<int>(state.range(0)));
    face.answerThumbnails(thumbnailBytes());
    rt::TouchScroller& scroller = *face.screen->videos().scroller();
    // The next fling starts from the top again.
    timeGestureFrames(
        state, face.harness, {540, 1500}, -900, [&] { return scroller.moving(); },
        [&] { scroller.scrollTo(0); });
  }
  SDL_Quit();
}
BENCHMARK(BM_FlingFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildItems(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string picture = thumbnailBytes();
  for (auto _ : state) {
    state.PauseTiming();
    auto face = std::make_unique<PortraitFace>();
    state.ResumeTiming();
    face->answerVideos(count);
    face->answerThumbnails(picture);
    state.PauseTiming();
    if (face->screen->videos().builtCount() != static_cast<std::size_t>(count))
      state.SkipWithError("not every item was built");
    face.reset();
    state.ResumeTiming();
  }
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildItems)->Arg(100)->Unit(benchmark::kMillisecond);

double peakMemoryMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Frames of the app's turn plus drawing, timed.
struct TimedFrames {
  explicit TimedFrames(rt::headless::Harness& h)
      : harness(h), renderer(std::string(settings::assetDir) + "/art") {}
  double frame() {
    auto start = Clock::now();
    harness.advance(kFrameMs);
    lastTurnMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    renderer.render(harness.stage());
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  rt::headless::Harness& harness;
  rt::sdl::OffscreenRenderer renderer;
  double lastTurnMs = 0;  // of the last frame, without the drawing
};

std::string shortVideoAnswer(int count) {
  std::string json = "[";
  for (int i = 1; i <= count; ++i)
    json += std::string(i > 1 ? "," : "") + R"({"titulo":"Aula","nome_img":"a)" +
            std::to_string(i) + R"(.jpg"})";
  return json + "]";
}

void BM_LongVideoList(benchmark::State& state) {
  SDL_Init(0);
  const std::string picture = thumbnailBytes();
  for (auto _ : state) {
    PortraitFace face;
    TimedFrames frames(face.harness);
    frames.frame();  // the screen's artwork and texts, drawn once
    VideoList& list = face.screen->videos();
    const auto answered = Clock::now();
    face.harness.http().respondTo("request_list_videos.php", 200, shortVideoAnswer(100000));
    double firstItemMs = 0, longestBuild = 0, longestScroll = 0;
    while (list.state() == ListState::Loading ||
           face.harness.http().findPending("videos/imagens/")) {
      face.harness.http().respondTo("videos/imagens/", 200, picture);
      longestBuild = std::max(longestBuild, frames.frame());
      if (firstItemMs == 0 && list.state() == ListState::Shown)
        firstItemMs = std::chrono::duration<double, std::milli>(Clock::now() - answered).count();
    }
    rt::TouchScroller& scroller = *list.scroller();
    for (double at = 0; at < list.itemContainer().height(); at += 1000) {
      scroller.scrollTo(at);
      for (int i = 0; i < 3; ++i) longestScroll = std::max(longestScroll, frames.frame());
    }
    if (list.builtCount() != net::kMaxListRecords) state.SkipWithError("not every item was built");
    state.counters["first_item_ms"] = firstItemMs;
    state.counters["longest_build_frame_ms"] = longestBuild;
    state.counters["longest_scroll_frame_ms"] = longestScroll;
  }
  state.counters["peak_memory_mb"] = peakMemoryMb();
  SDL_Quit();
}
BENCHMARK(BM_LongVideoList)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LongAudioList(benchmark::State& state) {
  SDL_Init(0);
  for (auto _ : state) {
    PortraitFace face;
    face.answerVideos(1);
    face.answerThumbnails(thumbnailBytes());
    tapAt(face.harness, *face.screen->videos().item(0));
    face.harness.advance(1100);
    TimedFrames frames(face.harness);
    frames.frame();  // the page's artwork and texts, drawn once
    auto& items = dynamic_cast<rt::Sprite&>(face.harness.get("listasVideoAudiosExe_mc"));
    std::string body = "[";
    for (int i = 0; i < 1000000; ++i) body += i ? ",{}" : "{}";
    if (!face.harness.http().respondTo("request_list_videos_audios.php", 200, body + "]"))
      state.SkipWithError("no audio list asked for");
    double longest = 0, longestReading = 0, longestReadingTurn = 0;
    int frameCount = 0, readingFrames = 0;
    for (; !items.visible() && frameCount < 1000; ++frameCount) {
      const double ms = frames.frame();
      longest = std::max(longest, ms);
      if (items.numChildren() > 0) continue;
      longestReading = std::max(longestReading, ms);
      longestReadingTurn = std::max(longestReadingTurn, frames.lastTurnMs);
      ++readingFrames;
    }
    if (items.numChildren() != net::kMaxListRecords)
      state.SkipWithError("not every item was built");
    state.counters["longest_frame_ms"] = longest;
    state.counters["longest_reading_frame_ms"] = longestReading;
    state.counters["longest_reading_turn_ms"] = longestReadingTurn;
    state.counters["reading_frames"] = readingFrames;
    state.counters["frames"] = frameCount;
  }
  state.counters["peak_memory_mb"] = peakMemoryMb();
  SDL_Quit();
}
BENCHMARK(BM_LongAudioList)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExerciseDragFrame(benchmark::State& state) {
  SDL_Init(0);
  {
    ExercisesPageFace face;
    face.answerExercises(static_cast<int>(state.range(0)));
    const rt::EasedDrag& drag = *face.screen->exercisesPage().drag();
    rt::DisplayObject& list = face.harness.get("listas_mc/exerciciosExe_mc");
    // The next drag starts from the top again.
    timeGestureFrames(
        state, face.harness, {540, 1800}, -600, [&] { return drag.moving(); },
        [&] { list.setY(0); });
  }
  SDL_Quit();
}
BENCHMARK(BM_ExerciseDragFrame)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5);

// After the list has come to rest the page wants no refreshes: a second of still page costs
// only the turns the clock asks for.
void BM_StillPage(benchmark::State& state) {
  ExercisesPageFace face;
  face.answerExercises(20);
  rt::drag(face.harness.stage(), {540, 1800}, {0, -600}, 150,
           [&](double ms) { face.harness.advance(ms); });
  face.harness.advance(3000);
  for (auto _ : state) {
    const std::uint64_t before = face.harness.runtime().framesDrawn();
    face.harness.advance(1000);
    state.counters["frames_per_s"] =
        static_cast<double>(face.harness.runtime().framesDrawn() - before);
  }
}
BENCHMARK(BM_StillPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildExercises(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto face = std::make_unique<ExercisesPageFace>();
    state.ResumeTiming();
    face->answerExercises(count);
    state.PauseTiming();
    if (face->screen->exercisesPage().exercises().builtCount() != static_cast<std::size_t>(count))
      state.SkipWithError("not every item was built");
    face.reset();
    state.ResumeTiming();
  }
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildExercises)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
