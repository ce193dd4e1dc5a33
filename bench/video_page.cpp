// A lesson video's page with the demo clip playing, in the real desktop window on an Xvfb of its
// own (Mesa's rasteriser), beside a bare WebKitGTK window showing the same page:
//
//   LP_NUM_THREADS=1 build-rel/bench/bench_video_page
//
// The app is the list screen in the desktop's own loop at the phone's 1080 x 1920 (zoom 1); the
// VIDEOS list is answered from memory, and a tap on its first video opens the page, whose player
// loads the demo server's stand-in (`embed/v1`, which plays the 8 s lesson clip). The demo
// server is a program of its own, so its work counts for neither side.
//
// - BM_VideoPageCpu: CPU over the same 4 s of the playing clip, in % of a core, from /proc: the
//   app's process, its page processes (WebKitWebProcess, WebKitNetworkProcess) and the X server
//   (`app_*`); then the bare window of the same size and settings (bench_peer_bare_webkit, with
//   its own page processes) and the X server (`bare_*`). Rounds alternate, the ranges over them
//   printed (`*_min`, `*_max`) beside the medians and the ratio of the totals. Goal: the app's
//   total at most 1.3 x the bare window's.
// - In the same rounds, from the back touch on the video page until the page's processes have
//   ended (`left_to_ended_ms_max`). Goal: within 2 s.
#include "browser/video_page.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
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

#include "runtime/display/inspect.h"
#include "runtime/headless/rig/xvfb_display.h"
#include "runtime/runtime.h"
#include "runtime/sdl/desktop.h"

#include "browser/list_screen.h"
#include "browser/page_player.h"

#include "bench/support/list_answers.h"
#include "bench/support/list_screen_window.h"
#include "bench/support/spawned_program.h"

namespace {

using namespace tonvika;
namespace fs = std::filesystem;

const std::string kBinaryDir = TONVIKA_BINARY_DIR;
const std::string kSourceDir = TONVIKA_SOURCE_DIR;
constexpr int kRounds = 3;
constexpr double kMeasuredMs = 4000;
constexpr std::uint32_t kPlayerBackground = 0xFF333333;

struct Stat {
  long parent = 0;
  std::string name;
  double cpuMs = 0;
};

// Every process's parent, name and CPU time so far.
std::map<pid_t, Stat> processes() {
  std::map<pid_t, Stat> all;
  const double tickMs = 1000.0 / double(sysconf(_SC_CLK_TCK));
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const pid_t pid = std::atoi(entry.path().filename().c_str());
    if (pid <= 0) continue;
    std::ifstream file(entry.path() / "stat");
    std::string line;
    if (!std::getline(file, line) || line.rfind(')') == std::string::npos) continue;
    Stat stat;
    stat.name = line.substr(line.find('(') + 1, line.rfind(')') - line.find('(') - 1);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string state;
    long skip = 0, utime = 0, stime = 0;
    fields >> state >> stat.parent;
    for (int i = 0; i < 9; ++i) fields >> skip;
    fields >> utime >> stime;
    stat.cpuMs = double(utime + stime) * tickMs;
    all[pid] = stat;
  }
  return all;
}

bool isPageProcess(const Stat& s) { return s.name.rfind("WebKit", 0) == 0; }

// CPU of one side over a span, in ms: the program, its page processes and the X server.
struct Spent {
  double program = 0, pages = 0, x = 0;
  double total() const { return program + pages + x; }
};

Spent spentBetween(const std::map<pid_t, Stat>& before, const std::map<pid_t, Stat>& after,
                   pid_t program, pid_t xServer) {
  Spent spent;
  for (const auto& [pid, now] : after) {
    auto was = before.find(pid);
    double ms = now.cpuMs - (was == before.end() ? 0 : was->second.cpuMs);
    if (pid == program) spent.program += ms;
    if (pid == xServer) spent.x += ms;
    if (now.parent == program && isPageProcess(now)) spent.pages += ms;
  }
  return spent;
}

// The app's page processes that still run.
int pageProcessesOf(pid_t program) {
  int count = 0;
  for (const auto& [pid, stat] : processes())
    count += stat.parent == program && isPageProcess(stat);
  return count;
}

// The demo content server, started as a program of its own on a free port.
class DemoServer {
 public:
  DemoServer()
      : log_(fs::temp_directory_path() / ("tonvika-bench-video-" + std::to_string(getpid()))) {
    program_ = bench::start({"/bin/sh", "-c",
                             "exec '" + kBinaryDir + "/server/tonvika-server' --port 0 --root '" +
                                 kSourceDir + "/server/content' --parent " +
                                 std::to_string(getpid()) + " > '" + log_.string() + "'"},
                            false);
    for (int i = 0; i < 500 && base_.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream log(log_);
      std::string line;
      if (std::getline(log, line) && line.rfind("listening on ", 0) == 0)
        base_ = line.substr(std::string("listening on ").size());
    }
  }
  ~DemoServer() {
    bench::stop(program_);
    std::error_code ignored;
    fs::remove(log_, ignored);
  }
  const std::string& base() const { return base_; }  // "http://127.0.0.1:PORT/", "" when down

 private:
  fs::path log_;
  bench::Program program_;
  std::string base_;
};

// The list screen in the desktop's window, its lists answered by the benchmark, its player
// served by the demo server.
class VideoFace {
 public:
  explicit VideoFace(const std::string& server)
      : window_(options(server), server + "embed/", "tonvika-bench-video-data") {
    run(100);
    window_.http().respondTo("request_list_videos.php", 200, videoAnswer(10));
    run(300);
    while (window_.http().respondTo("videos/imagens/", 404, "")) run(20);
  }

  void run(double ms) { window_.run(ms); }
  void runUntil(const std::function<bool()>& done, double limitMs) {
    window_.runUntil(done, limitMs);
  }

  // A tap on the first video; true once the clip's pictures show in the player.
  bool openTheFirstVideo() {
    rt::Point c = rt::centreOnStage(*window_.screen().videos().item(0));
    window_.runtime().stage().touchDown(c);
    window_.runtime().stage().touchUp(c);
    bool playing = false;
    runUntil(
        [&] {
          window_.http().respondTo("audios", 200, "[]");  // the page's practice audios: none
          playing = clipShows();
          return playing;
        },
        15000);
    return playing;
  }
  void leaveTheVideo() { window_.screen().videoPage().onPressbtInicioDown(); }

 private:
  // The middle of the player shows neither the player's background nor the page's black.
  bool clipShows() {
    rt::WebView& web = window_.runtime().webView();
    if (!web.attached()) return false;
    rt::PicturePtr shown = web.snapshot();
    if (!shown || shown->pixels.empty()) return false;
    std::uint32_t middle =
        shown->pixels[std::size_t(shown->height / 2) * shown->width + shown->width / 2];
    return middle != kPlayerBackground && middle != 0xFF000000u;
  }
  static rt::sdl::DesktopOptions options(const std::string& server) {
    rt::sdl::DesktopOptions o;
    o.zoom = 1;
    o.webPageAddress = server;
    o.embedBase = server + "embed/";
    return o;
  }
  bench::ListScreenWindow window_;
};

// The app's player HTML for the first video, as the bare window is to show it.
std::string playerHtml(const std::string& server) {
  return getHTML5Player(server + "embed/", "v1");
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void report(benchmark::State& state, const std::string& name, const std::vector<double>& pcts) {
  state.counters[name] = median(pcts);
  state.counters[name + "_min"] = *std::min_element(pcts.begin(), pcts.end());
  state.counters[name + "_max"] = *std::max_element(pcts.begin(), pcts.end());
}

void BM_VideoPageCpu(benchmark::State& state) {
  setenv("LP_NUM_THREADS", "1", 0);
  rt::headless::XvfbDisplay display(1280, 2048);
  if (!display.running()) {
    state.SkipWithError(("no X server: " + display.whyNot()).c_str());
    return;
  }
  DemoServer server;
  if (server.base().empty()) {
    state.SkipWithError("the demo server did not start");
    return;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  const pid_t self = getpid();
  for (auto _ : state) {
    VideoFace face(server.base());
    std::map<std::string, std::vector<double>> pcts;
    std::vector<double> endedMs;
    auto add = [&pcts](const std::string& side, const Spent& spent) {
      auto pct = [](double ms) { return 100 * ms / kMeasuredMs; };
      pcts[side + "_total_pct"].push_back(pct(spent.total()));
      pcts[side + "_program_pct"].push_back(pct(spent.program));
      pcts[side + "_pages_pct"].push_back(pct(spent.pages));
      pcts[side + "_x_pct"].push_back(pct(spent.x));
    };
    for (int round = 0; round < kRounds; ++round) {
      if (!face.openTheFirstVideo()) {
        state.SkipWithError("the clip did not show in the player");
        return;
      }
      face.run(500);
      auto before = processes();
      face.run(kMeasuredMs);
      add("app", spentBetween(before, processes(), self, display.pid()));
      face.leaveTheVideo();
      auto left = std::chrono::steady_clock::now();
      face.runUntil([self] { return pageProcessesOf(self) == 0; }, 10000);
      endedMs.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - left)
              .count());
      face.run(2500);  // the page's leaving steps end

      bench::Program bare = bench::start({kBinaryDir + "/bench/bench_peer_bare_webkit", "1080",
                                          "608", server.base(), playerHtml(server.base())},
                                         true);
      bool loaded = bench::readLine(bare.out) == "loaded";
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      before = processes();
      std::this_thread::sleep_for(std::chrono::milliseconds(int(kMeasuredMs)));
      Spent spent = spentBetween(before, processes(), bare.pid, display.pid());
      bench::stop(bare);
      if (!loaded) {
        state.SkipWithError("the bare window did not load the page");
        return;
      }
      add("bare", spent);
      face.run(500);
    }
    for (const auto& [name, values] : pcts) report(state, name, values);
    state.counters["ratio"] = median(pcts["app_total_pct"]) / median(pcts["bare_total_pct"]);
    state.counters["goal_ratio"] = 1.3;
    state.counters["left_to_ended_ms_max"] = *std::max_element(endedMs.begin(), endedMs.end());
    state.counters["goal_ended_ms"] = 2000;
  }
}
BENCHMARK(BM_VideoPageCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
