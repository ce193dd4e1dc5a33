// The portrait face's lists and a playing audio in the real desktop window: the desktop's own
// loop, its window renderer and Mesa, the way a user meets them. Run it under Xvfb with Mesa's
// rasteriser on one thread, like a two-core phone:
//
//   LP_NUM_THREADS=1 xvfb-run -a -s "-screen 0 1280x1024x24" build-rel/bench/bench_window_frames
//
// The window shows the 1080 x 1920 phone at half size. The content server is the fake one,
// answering from memory as soon as it is asked (lists, the demo thumbnail, the demo audio).
//
// - BM_FlingVideos/items: the mouse, held, flings the VIDEOS list up by half a screen in 150 ms
//   and lets go; the list glides to rest. Five flings, the list put back at its top between
//   them. Reported: the frames' p50, p99 and longest turn (input, the app's refresh, drawing and
//   presenting). Goal: p99 at most 16.7 ms for 100 and 1,000 items, a 1,000 : 100 ratio of the
//   p99s at most 1.2 (printed by BM_FlingVideos/1000 as `p99_ratio_to_100`). Beside them the
//   event thread's CPU time per frame (`loop_cpu_ms_per_frame`: input, the app's refresh, the
//   walk of the tree and the renderer's calls; not Mesa's thread), and its ratio to that of 100
//   items, which the machine's load moves far less than it moves the frames.
// - BM_DragExercises/items: the same for a module's exercise list, dragged up by a third of a
//   screen; 20 and 200 exercises. Goal: p99 at most 16.7 ms (BM_DragExercises/200 prints its
//   ratios to 20 as the fling does).
// - BM_PlayingAudioCpu: a module's exercise plays (only its bar and two times change); the
//   process's CPU time (every thread: the loop, the decoder, the GL rasteriser, the sound
//   device) over 4 s, in % of a core. Goal: at most 15 %.
//
// The module page's player is a still page served on the loopback by the benchmark, as a
// lesson page with its video paused looks: nothing above the list moves but the audio's bar
// and times.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <httplib.h>

#include "runtime/display/inspect.h"
#include "runtime/headless/fake_http.h"
#include "runtime/runtime.h"
#include "runtime/sdl/desktop.h"

#include "browser/list_screen.h"

#include "bench/support/list_answers.h"
#include "bench/support/list_screen_window.h"
#include "tonvika_settings.h"

namespace {

using namespace tonvika;
namespace fs = std::filesystem;

constexpr double kZoom = 0.5;
constexpr int kGestures = 5;
constexpr double kGestureMs = 150;
constexpr int kGestureSteps = 10;

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t i =
      std::min(values.size() - 1, static_cast<std::size_t>(p / 100 * double(values.size())));
  return values[i];
}

// CPU time of the process (RUSAGE_SELF), or of the calling thread alone (RUSAGE_THREAD).
double cpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string demoContent(const std::string& path) {
  return fileBytes(std::string(settings::assetDir) + "/../server/content/" + path);
}

SDL_Event mouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.state = SDL_BUTTON_LMASK;
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

// The embedded player's site on a loopback port: every player page shows the paused video's
// title on black and never draws again.
class StillPlayerSite {
 public:
  StillPlayerSite() {
    server_.Get(R"(/embed/.*)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<!DOCTYPE html><html><body style=\"margin:0;background:#000;color:#fff;"
          "font:14px sans-serif\"><p style=\"margin:8px\">Vídeo em pausa</p></body></html>",
          "text/html; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~StillPlayerSite() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string embedBase() const { return base() + "embed/"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// The list screen (the portrait face) in the desktop's window, its requests answered by the
// benchmark.
class WindowFace {
 public:
  WindowFace() : window_(options(player_), player_.embedBase(), "tonvika-bench-frames") {
    window_.desktop().onFrameDrawn([this](double ms) {
      if (measuring_) frameMs_.push_back(ms);
    });
    run(100);
  }

  void run(double ms) { window_.run(ms); }
  void runUntil(const std::function<bool()>& done, double limitMs) {
    window_.runUntil(done, limitMs);
  }
  // Answers every waiting request whose URL contains `urlPart`, turning the loop in between,
  // until none has come for a while.
  void answerAll(const std::string& urlPart, const std::string& body) {
    for (int idle = 0; idle < 5;) {
      bool any = false;
      while (window_.http().respondTo(urlPart, 200, body)) any = true;
      idle = any ? 0 : idle + 1;
      run(20);
    }
  }
  void tap(const std::string& path) {
    rt::Point c = rt::centreOnStage(*rt::findPath(window_.runtime().stage(), path));
    window_.runtime().stage().touchDown(c);
    window_.runtime().stage().touchUp(c);
    run(1100);
  }
  void tap(const rt::DisplayObject& item) {
    rt::Point c = rt::centreOnStage(item);
    window_.runtime().stage().touchDown(c);
    window_.runtime().stage().touchUp(c);
    run(1100);
  }

  // From another thread, as the window system sends it: the mouse held at (x, y) on the phone's
  // screen moves by dy over kGestureMs and lets go.
  void gesture(rt::Point from, double dy) {
    auto at = [](double v) { return static_cast<int>(v * kZoom); };
    window_.desktop().post(mouse(SDL_MOUSEBUTTONDOWN, at(from.x), at(from.y)));
    for (int step = 1; step <= kGestureSteps; ++step) {
      std::this_thread::sleep_for(
          std::chrono::duration<double, std::milli>(kGestureMs / kGestureSteps));
      window_.desktop().post(
          mouse(SDL_MOUSEMOTION, at(from.x), at(from.y + dy * step / kGestureSteps)));
    }
    window_.desktop().post(mouse(SDL_MOUSEBUTTONUP, at(from.x), at(from.y + dy)));
  }
  // Frames of kGestures gestures, each until `moving` says the content rests; `rewind` puts it
  // back between them.
  std::vector<double> gestureFrames(rt::Point from, double dy, const std::function<bool()>& moving,
                                    const std::function<void()>& rewind) {
    frameMs_.clear();
    loopCpuSeconds_ = 0;
    for (int i = 0; i < kGestures; ++i) {
      std::atomic<bool> released{false};
      measuring_ = true;
      std::thread hand([&] {
        gesture(from, dy);
        released = true;
      });
      const double cpu = cpuSeconds(RUSAGE_THREAD);
      runUntil([&] { return released && !moving(); }, 10000);
      loopCpuSeconds_ += cpuSeconds(RUSAGE_THREAD) - cpu;
      hand.join();
      measuring_ = false;
      rewind();
      run(300);
    }
    return frameMs_;
  }

  // The CPU time of the event thread (this one, which turns the loop: input, the app's refresh,
  // the walk of the tree, the renderer's calls) over the last gestures' frames, per frame.
  double loopCpuMsPerFrame() const {
    return frameMs_.empty() ? 0 : 1000 * loopCpuSeconds_ / double(frameMs_.size());
  }

  rt::headless::FakeHttp& http() { return window_.http(); }
  rt::Runtime& runtime() { return window_.runtime(); }
  ListScreen& screen() { return window_.screen(); }

 private:
  static rt::sdl::DesktopOptions options(const StillPlayerSite& player) {
    rt::sdl::DesktopOptions o;
    o.zoom = kZoom;
    o.webPageAddress = player.base();
    o.embedBase = player.embedBase();
    return o;
  }
  StillPlayerSite player_;
  bench::ListScreenWindow window_;
  bool measuring_ = false;
  std::vector<double> frameMs_;
  double loopCpuSeconds_ = 0;
};

// The exercise page of a module, reached as a user does: the library tab, a pack, a module.
void openExercises(WindowFace& face, int count) {
  face.http().respondTo("exercicios=packs", 200,
                        R"([{"pack":"Pack Intermediário","nome_img":"p.jpg"}])");
  face.run(50);
  face.http().respondTo("exercicios/imagens/", 404, "");
  face.tap("listas_mc/menu_bt_exercicios_mc");
  face.tap(*face.screen().packs().item(0));
  face.http().respondTo("exercicios=modulos", 200,
                        R"([{"modulo":"Extensão Vocal","id_video":"v"}])");
  face.run(50);
  face.tap(*face.screen().modulesPage().modules().item(0));
  face.http().respondTo("exercicios=exercicios", 200, exerciseAnswer(count));
  face.run(500);
}

void reportFrames(benchmark::State& state, const std::vector<double>& ms) {
  state.counters["frames"] = double(ms.size());
  state.counters["frame_p50_ms"] = percentile(ms, 50);
  state.counters["frame_p99_ms"] = percentile(ms, 99);
  state.counters["frame_max_ms"] = percentile(ms, 100);
  state.counters["goal_p99_ms"] = 16.7;
}

void useOneRasterThread() { setenv("LP_NUM_THREADS", "1", 0); }

// The p99 and the event thread's CPU per frame of each list length of one gesture, for the
// ratios printed beside the longer list.
struct ListFigures {
  double p99 = 0;
  double loopCpuMs = 0;
};
using FiguresByLength = std::map<long, ListFigures>;

// Reports the frames and the event thread's CPU per frame of this list length; beside a longer
// list than `shortest`, measured in the same run, their ratios to the shortest's.
void reportList(benchmark::State& state, FiguresByLength& figures, long shortest,
                const WindowFace& face, const std::vector<double>& frames, double goalRatio) {
  reportFrames(state, frames);
  const ListFigures now{percentile(frames, 99), face.loopCpuMsPerFrame()};
  state.counters["loop_cpu_ms_per_frame"] = now.loopCpuMs;
  figures[state.range(0)] = now;
  if (state.range(0) == shortest || !figures.count(shortest)) return;
  const ListFigures& peer = figures[shortest];
  const std::string to = "_to_" + std::to_string(shortest);
  state.counters["p99_ratio" + to] = now.p99 / peer.p99;
  if (peer.loopCpuMs > 0) state.counters["loop_cpu_ratio" + to] = now.loopCpuMs / peer.loopCpuMs;
  if (goalRatio > 0) state.counters["goal_ratio"] = goalRatio;
}

void BM_FlingVideos(benchmark::State& state) {
  useOneRasterThread();
  for (auto _ : state) {
    WindowFace face;
    face.http().respondTo("request_list_videos.php", 200, videoAnswer(int(state.range(0))));
    face.answerAll("videos/imagens/", demoContent("mobile/listas/videos/imagens/aquecimento.jpg"));
    rt::TouchScroller& scroller = *face.screen().videos().scroller();
    std::vector<double> frames = face.gestureFrames(
        {540, 1500}, -900, [&] { return scroller.moving(); }, [&] { scroller.scrollTo(0); });
    static FiguresByLength figures;
    reportList(state, figures, 100, face, frames, 1.2);
  }
}
BENCHMARK(BM_FlingVideos)
    ->ArgName("items")
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_DragExercises(benchmark::State& state) {
  useOneRasterThread();
  for (auto _ : state) {
    WindowFace face;
    openExercises(face, int(state.range(0)));
    const rt::EasedDrag& drag = *face.screen().exercisesPage().drag();
    rt::DisplayObject& list = *rt::findPath(face.runtime().stage(), "listas_mc/exerciciosExe_mc");
    std::vector<double> frames = face.gestureFrames(
        {540, 1800}, -600, [&] { return drag.moving(); }, [&] { list.setY(0); });
    static FiguresByLength figures;
    reportList(state, figures, 20, face, frames, 0);
  }
}
BENCHMARK(BM_DragExercises)
    ->ArgName("items")
    ->Arg(20)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_PlayingAudioCpu(benchmark::State& state) {
  useOneRasterThread();
  for (auto _ : state) {
    WindowFace face;
    openExercises(face, 20);
    face.tap(*face.screen().exercisesPage().exercises().item(0));
    face.http().respondTo("ex1.mp3", 200,
                          demoContent("mobile/listas/exerciciosExe/extensao_arpejo.mp3"));
    face.run(1000);  // the download has arrived and the sound has begun
    std::uint64_t frames = face.runtime().framesDrawn();
    double cpu = cpuSeconds();
    auto start = std::chrono::steady_clock::now();
    face.run(4000);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_pct_of_a_core"] = 100 * (cpuSeconds() - cpu) / seconds;
    state.counters["goal_pct"] = 15;
    state.counters["frames_per_s"] = double(face.runtime().framesDrawn() - frames) / seconds;
  }
}
BENCHMARK(BM_PlayingAudioCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
