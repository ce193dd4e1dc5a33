// From exec to the first frame presented in the real window, beside a bare SDL2 window with a
// GL renderer measured in the same run. Run it under Xvfb with Mesa's rasteriser on one thread:
//
//   LP_NUM_THREADS=1 xvfb-run -a -s "-screen 0 1280x1024x24" build-rel/bench/bench_app_start
//
// BM_ExecToFirstFrame: each round starts two children in turn, from exec of this program:
// - the app as the tonvika program starts it (its desktop platform: libcurl made after the
//   first frame, the SDL sound device, the SQLite store opened at first use, in a folder of its
//   own), its content server on a loopback port where nothing listens, so that no server is
//   reached; it reports its first frame presented and ends;
// - a bare SDL2 window of the same size with a GL renderer, cleared and presented once.
// Reported: the medians of both, their ratio, and the shared libraries each had mapped at
// its first frame. Goal: the app at most 1.25 x the bare window.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <SDL.h>

#include "runtime/sdl/desktop.h"

#include "shell/app_settings.h"

#include "app/desktop_platform.h"
#include "app/root.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kChildEnv = "TONVIKA_BENCH_START_CHILD";  // "app:FD" or "bare:FD"
constexpr const char* kNoServer = "http://127.0.0.1:9/";
constexpr int kRounds = 7;

double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The shared libraries mapped into this process.
int mappedLibraries() {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> libraries;
  for (std::string line; std::getline(maps, line);) {
    std::size_t path = line.find('/');
    if (path != std::string::npos && line.find(".so", path) != std::string::npos)
      libraries.insert(line.substr(path));
  }
  return int(libraries.size());
}

// When the child presented its first frame, and how many libraries it had mapped by then.
struct Report {
  double at = 0;
  int libraries = 0;
};

void tell(int fd) {
  Report report{nowMs(), mappedLibraries()};
  if (::write(fd, &report, sizeof report) != sizeof report) std::perror("write");
}

int appChild(int fd) {
  fs::path dir = fs::temp_directory_path() / ("tonvika-bench-start-" + std::to_string(::getpid()));
  {
    tonvika::AppSettings settings = tonvika::withServer(tonvika::AppSettings{}, kNoServer);
    rt::sdl::DesktopOptions options;
    options.webPageAddress = settings.path_server;
    options.embedBase = settings.path_youtubeEmbed;
    rt::sdl::Desktop desktop(options);
    rt::Runtime runtime(tonvika::makeDesktopPlatform(desktop, dir.string()));
    tonvika::Root root(runtime, settings);
    root.start();
    desktop.onFrameDrawn([&](double) {
      tell(fd);
      desktop.quit();
    });
    desktop.run(runtime);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}

// The window the app's desktop opens for the default screen, with nothing in it.
int bareChild(int fd) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Rect usable{};
  SDL_GetDisplayUsableBounds(0, &usable);
  int height = usable.h * 9 / 10, width = height * 1080 / 1920;
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!renderer) return 1;
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  tell(fd);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

// Exec of this program as the child `kind`: its report, with the milliseconds from exec to
// the first frame (negative when it reported nothing).
Report timeChild(const std::string& kind) {
  int fds[2];
  if (::pipe(fds) != 0) return {-1, 0};
  double start = nowMs();
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    setenv(kChildEnv, (kind + ":" + std::to_string(fds[1])).c_str(), 1);
    ::execl("/proc/self/exe", "bench_app_start", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(fds[1]);
  Report report;
  bool got = ::read(fds[0], &report, sizeof report) == sizeof report;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  report.at = got ? report.at - start : -1;
  return report;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ExecToFirstFrame(benchmark::State& state) {
  setenv("LP_NUM_THREADS", "1", 0);
  std::vector<double> app, bare;
  Report a, b;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      a = timeChild("app");
      b = timeChild("bare");
      if (a.at < 0 || b.at < 0) return state.SkipWithError("a child drew no frame");
      app.push_back(a.at);
      bare.push_back(b.at);
    }
  }
  state.counters["app_median_ms"] = median(app);
  state.counters["bare_window_median_ms"] = median(bare);
  state.counters["app_libraries"] = a.libraries;
  state.counters["bare_window_libraries"] = b.libraries;
  state.counters["ratio"] = median(app) / median(bare);
  state.counters["goal_ratio"] = 1.25;
}
BENCHMARK(BM_ExecToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* child = std::getenv(kChildEnv)) {
    std::string kind = child;
    int fd = std::atoi(kind.substr(kind.find(':') + 1).c_str());
    return kind.rfind("app", 0) == 0 ? appChild(fd) : bareChild(fd);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
