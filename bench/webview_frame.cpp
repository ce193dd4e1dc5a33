// The desktop's web view in the real window on an Xvfb of its own (Mesa's rasteriser), at the
// phone's 1080 x 1920, in the desktop's own main loop:
// - BM_FrameCostWithPlayingWebView: CPU time per drawn frame (a marker slides, so every
//   refresh draws) with the player's page attached and its clip playing, against the same
//   screen without it (counter `ratio`); the page's own processes are counted apart (`page_ms`).
// - BM_LoadHtmlToFirstDrawnFrame: from loadHtml to the refresh that draws the page.
// - BM_IdleCpuAfterTheClip: CPU over 5 s of a still screen with the player's page attached
//   after its clip has ended, in % of a core: the app's process (`app_pct`, the loop's turns
//   included) and the page's processes (`page_pct`), and how often the loop's thread woke
//   (`loop_wakes_per_s`). Goal for the app: at most 2 %.
// It needs the demo server's content (the player stand-in and its clip) and Xvfb; without an
// X server it says so and measures nothing.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include <SDL.h>

#include "runtime/headless/fake_http.h"
#include "runtime/headless/rig/xvfb_display.h"
#include "runtime/headless/virtual_audio_device.h"
#include "runtime/libs/sqlite_store.h"
#include "runtime/runtime.h"
#include "runtime/sdl/desktop.h"

#include "server/content_server.h"

namespace {

constexpr int kWarmupFrames = 60;
constexpr int kMeasuredFrames = 240;  // 4 s of the clip's 8
constexpr std::uint32_t kPlayerBackground = 0xFF333333;
constexpr double kClipMs = 8000;

double cpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// CPU time of this process's children that are not the X server: WebKit's page processes.
double pageProcessesMs(pid_t xServer) {
  double ms = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  const double tick = 1000.0 / sysconf(_SC_CLK_TCK);
  while (dirent* entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string state;
    long ppid = 0, skip = 0, utime = 0, stime = 0;
    fields >> state >> ppid;
    for (int i = 0; i < 9; ++i) fields >> skip;
    fields >> utime >> stime;
    if (ppid == getpid() && std::atol(entry->d_name) != xServer) ms += (utime + stime) * tick;
  }
  closedir(proc);
  return ms;
}

// How often the calling thread has gone to sleep and woken again.
long sleepsOfThisThread() {
  std::ifstream status("/proc/thread-self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
      return std::atol(line.c_str() + line.find(':') + 1);
  return 0;
}

std::string playerHtml(const std::string& base) {
  return "<iframe id=\"player\" type=\"text/html\" width=\"100%\" height=\"100%\"src=\"" + base +
         "embed/abc123?rel=0&fs=1&showinfo=1&modestbranding=0\" "
         "style=\"background:#333333;overflow:hidden;"
         "overflow-x:hidden;overflow-y:hidden;height:100%;width:100%;position:absolute;top:0px;"
         "left:0px;right:0px;"
         "bottom:0px\"> </iframe>";
}

// Xvfb, the demo server and the app's window with a screen of list-like stripes.
struct Rig {
  Rig() {
    if (!display.running()) return;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    rt::sdl::DesktopOptions options;
    options.zoom = 1;
    options.webPageAddress = server.base();
    options.embedBase = server.base() + "embed/";
    desktop = std::make_unique<rt::sdl::Desktop>(options);
    rt::Platform platform = desktop->makePlatform();
    platform.http = std::make_unique<rt::headless::FakeHttp>();
    platform.audio = rt::headless::makeVirtualAudio().engine;
    platform.stores = std::make_unique<rt::libs::SqliteStoreOpener>("/tmp/tonvika-bench-webview");
    runtime = std::make_unique<rt::Runtime>(std::move(platform));
    for (int i = 0; i < 20; ++i) {
      auto stripe = std::make_shared<rt::Shape>();
      stripe->fillRect({0, i * 96.0, 1080, 90}, i % 2 ? 0x334B65 : 0x3C5877);
      runtime->stage().addChild(stripe);
    }
    // Slides along the foot on every refresh, so that both figures are of drawn frames.
    marker->fillRect({0, 1800, 120, 60}, 0x00CCFF);
    runtime->stage().addChild(marker);
    runtime->webView().setViewport({0, 180, 1080, 608});
  }
  bool ready() const { return runtime != nullptr; }

  // Turns the desktop's loop, calling `each` before every refresh, until it returns false.
  void runWhile(const std::function<bool()>& each) {
    rt::Subscription frames = runtime->scheduler().onFrame([&] {
      if (!each()) desktop->quit();
    });
    desktop->run(*runtime);
  }
  void runFor(double ms) {
    rt::Subscription stop = runtime->scheduler().after(ms, [this] { desktop->quit(); });
    desktop->run(*runtime);
  }
  std::uint32_t playerPixel() {
    rt::PicturePtr shown = runtime->webView().snapshot();
    return shown ? shown->pixels[static_cast<std::size_t>(shown->height / 2) * shown->width +
                                 shown->width / 2]
                 : 0;
  }

  rt::headless::XvfbDisplay display{1280, 2048};
  tonvika::server::BackgroundServer server{[] {
                                             tonvika::server::Options o;
                                             o.port = 0;
                                             return o;
                                           }(),
                                           [](const std::string&) {}};
  std::unique_ptr<rt::sdl::Desktop> desktop;
  std::unique_ptr<rt::Runtime> runtime;
  std::shared_ptr<rt::Shape> marker = std::make_shared<rt::Shape>();
};

struct Cost {
  double appMs = 0, pageMs = 0;
  int newPictures = 0;  // of the page, while measured
};

// CPU per refresh over kMeasuredFrames, after kWarmupFrames.
Cost frameCost(Rig& rig) {
  int frame = 0;
  double app0 = 0, page0 = 0;
  Cost cost;
  // Counted by version: a snapshot held here would make the page draw into a copy each time.
  std::uint64_t last = 0;
  rig.runWhile([&] {
    rig.marker->setX(frame % 960);
    if (rig.runtime->webView().attached() && frame >= kWarmupFrames) {
      std::uint64_t shown = rig.runtime->webView().snapshotVersion();
      cost.newPictures += shown != last;
      last = shown;
    }
    if (frame == kWarmupFrames) {
      app0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
      page0 = pageProcessesMs(rig.display.pid());
    }
    if (frame == kWarmupFrames + kMeasuredFrames) {
      cost.appMs = (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - app0) / kMeasuredFrames;
      cost.pageMs = (pageProcessesMs(rig.display.pid()) - page0) / kMeasuredFrames;
    }
    return ++frame <= kWarmupFrames + kMeasuredFrames;
  });
  return cost;
}

// One rig for the program: GTK keeps its connection to the X server to the end.
Rig& theRig() {
  static Rig rig;
  return rig;
}

// The rig, or none when there is no X server (and the benchmark says why).
Rig* readyRig(benchmark::State& state) {
  Rig& rig = theRig();
  if (rig.ready()) return &rig;
  state.SkipWithError(("no X server: " + rig.display.whyNot()).c_str());
  return nullptr;
}

void BM_FrameCostWithPlayingWebView(benchmark::State& state) {
  Rig* ready = readyRig(state);
  if (!ready) return;
  Rig& rig = *ready;
  for (auto _ : state) {
    rt::WebView& web = rig.runtime->webView();
    web.detach();
    Cost without = frameCost(rig);
    web.attach();
    web.loadHtml(playerHtml(rig.server.base()));
    // Until the clip's first picture is in the viewport.
    rig.runWhile([&] { return rig.playerPixel() == kPlayerBackground; });
    Cost with = frameCost(rig);
    state.counters["without_ms"] = without.appMs;
    state.counters["with_ms"] = with.appMs;
    state.counters["ratio"] = with.appMs / without.appMs;
    state.counters["page_ms"] = with.pageMs;
    state.counters["page_pictures_per_s"] = with.newPictures * 60.0 / kMeasuredFrames;
  }
}
BENCHMARK(BM_FrameCostWithPlayingWebView)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoadHtmlToFirstDrawnFrame(benchmark::State& state) {
  Rig* ready = readyRig(state);
  if (!ready) return;
  Rig& rig = *ready;
  rt::WebView& web = rig.runtime->webView();
  web.attach();
  const std::uint32_t colors[] = {0xFF00FF00, 0xFFFF0000};
  int loads = 0;
  for (auto _ : state) {
    std::uint32_t color = colors[loads++ % 2];
    char css[16];
    std::snprintf(css, sizeof css, "#%06x", color & 0xFFFFFF);
    auto start = std::chrono::steady_clock::now();
    web.loadHtml(std::string("<body style=\"margin:0;background:") + css + "\"></body>");
    // The refresh whose picture shows the page comes right after this callback.
    rig.runWhile([&] { return rig.playerPixel() != color; });
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_LoadHtmlToFirstDrawnFrame)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_IdleCpuAfterTheClip(benchmark::State& state) {
  Rig* ready = readyRig(state);
  if (!ready) return;
  Rig& rig = *ready;
  for (auto _ : state) {
    rt::WebView& web = rig.runtime->webView();
    web.attach();
    web.loadHtml(playerHtml(rig.server.base()));
    rig.runWhile([&] { return rig.playerPixel() == kPlayerBackground; });
    rig.runFor(kClipMs + 2000);  // the clip ends and its controls fade
    std::uint64_t frames = rig.runtime->framesDrawn();
    double app0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID), page0 = pageProcessesMs(rig.display.pid());
    long sleeps0 = sleepsOfThisThread();
    const double measuredMs = 5000;
    rig.runFor(measuredMs);
    state.counters["loop_wakes_per_s"] = double(sleepsOfThisThread() - sleeps0) * 1000 / measuredMs;
    state.counters["app_pct"] = 100 * (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - app0) / measuredMs;
    state.counters["page_pct"] = 100 * (pageProcessesMs(rig.display.pid()) - page0) / measuredMs;
    state.counters["frames_drawn"] = double(rig.runtime->framesDrawn() - frames);
  }
}
BENCHMARK(BM_IdleCpuAfterTheClip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
