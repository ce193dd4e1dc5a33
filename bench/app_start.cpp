// From exec to the first frame presented in the real window, beside a bare SDL2 window with a
// GL renderer measured in the same run. Run it under Xvfb with Mesa's rasteriser on one thread:
//
//   LP_NUM_THREADS=1 xvfb-run -a -s "-screen 0 1280x1024x24" build-rel/bench/bench_app_start
//
// BM_ExecToFirstFrame: each round starts two children in turn, each timed from its exec:
// - this program as the app, as the tonvika program starts it (its desktop platform: libcurl,
//   SQLite and RtMidi from the backends module loaded after the first frame in a release build,
//   librsvg from the artwork module loaded on a thread of its own while the renderer starts,
//   the SDL sound device, the store opened at first use, in a folder of its own), its content
//   server on a loopback port where nothing listens, so that no server is reached; it reports
//   its first frame presented and ends. It links what the tonvika program links, and Google
//   Benchmark;
// - bench/peers/bare_window.cpp, a program of its own: a bare SDL2 window of the same size with
//   a GL renderer, cleared and presented once.
// Reported: the medians of both, their ratio, and the shared libraries each had mapped at
// its first frame and when its main began. Goal: the app at most 1.25 x the bare window.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/sdl/desktop.h"

#include "shell/app_settings.h"

#include "app/desktop_platform.h"
#include "app/root.h"

#include "bench/support/first_frame_report.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinaryDir = TONVIKA_BINARY_DIR;
constexpr const char* kChildEnv = "TONVIKA_BENCH_START_CHILD";  // the app child's pipe end
constexpr const char* kNoServer = "http://127.0.0.1:9/";
constexpr int kRounds = 15;  // on a busy machine the medians of fewer rounds move by tens of ms

int appChild(int fd, int librariesAtMain) {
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
      bench::reportFirstFrame(fd, librariesAtMain);
      desktop.quit();
    });
    desktop.run(runtime);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}

// Runs `program` with the number of a pipe's end as its argument (and in kChildEnv); its report,
// with the milliseconds from exec to its first frame (negative when it reported nothing).
bench::FirstFrameReport timeChild(const std::string& program) {
  int fds[2];
  if (::pipe(fds) != 0) return {-1, 0};
  double start = bench::steadyNowMs();
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    setenv(kChildEnv, fd.c_str(), 1);  // this program runs as the app child
    ::execl(program.c_str(), program.c_str(), fd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(fds[1]);
  bench::FirstFrameReport report;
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
  std::vector<double> app, bareWindow;
  const std::string self = "/proc/self/exe", bare = kBinaryDir + "/bench/bench_peer_bare_window";
  bench::FirstFrameReport a, b;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      a = timeChild(self);
      b = timeChild(bare);
      if (a.at < 0 || b.at < 0) return state.SkipWithError("a child drew no frame");
      app.push_back(a.at);
      bareWindow.push_back(b.at);
    }
  }
  state.counters["app_median_ms"] = median(app);
  state.counters["bare_window_median_ms"] = median(bareWindow);
  state.counters["app_libraries"] = a.libraries;
  state.counters["bare_window_libraries"] = b.libraries;
  state.counters["app_libraries_at_main"] = a.librariesAtMain;
  state.counters["bare_window_libraries_at_main"] = b.librariesAtMain;
  state.counters["ratio"] = median(app) / median(bareWindow);
  state.counters["goal_ratio"] = 1.25;
}
BENCHMARK(BM_ExecToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* child = std::getenv(kChildEnv))
    return appChild(std::atoi(child), bench::mappedLibraries());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
