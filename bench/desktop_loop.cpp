// The app in a real desktop window, measured the way a user meets it. Run it under Xvfb with
// Mesa's rasteriser on one thread, like a two-core phone:
//
//   LP_NUM_THREADS=1 xvfb-run -a -s "-screen 0 1280x1024x24" build-rel/bench/bench_desktop_loop
//
// - BM_PianoPresses/keys|touches: presses sent through the X server with XTest (the path of a
//   real keyboard and mouse) to the app on the piano, in a process of its own, and side by side
//   in the same run to a bare SDL2 program (bench/peers/bare_press.cpp) that queues a mixer
//   command from the same event, the floor of this path on this machine. Both pull their sound
//   through SDL's audio output as the app's device opens it (on this machine without a sound
//   card SDL's dummy driver, which the app uses too). The presses come in blocks of twelve,
//   alternately to each program: the first after a pause of 1.5 s, the others at a melody's
//   gaps (80-300 ms); 228 presses on each, so that one press is less than half a point of a
//   share.
//   For each program: press to the mixer's queue (p50, p99), and which buffer, counted from the
//   first one that began after the press, first held sound. Goals: the app's p99 within 50 us
//   of the bare program's, its share in the first buffer within 1 point of the bare program's,
//   none later than the second; `buffer_share_presses` says how many presses a share counts
//   (those whose previous buffer was silent). Also press to the app's listener, the app's
//   frame times and its CPU meanwhile.
// - BM_TutorialFrames: the frame times of the window while the version check slides away and
//   the tutorial plays its pages, up to the portrait face's first frame.
//   Goal for both: p99 at most 16.7 ms.
// - BM_IdleCpu/tutorial|piano: the process's CPU time (every thread, the GL rasteriser's too)
//   over 5 s on a still screen. Goal: at most 2 % of a core.
// - BM_ExecToFirstFrame: from exec of a program that starts the app as the tonvika program
//   does (real network, real audio device) to its first frame presented. Goal: 150 ms.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <SDL.h>

#include "runtime/audio/audio_engine.h"
#include "runtime/display/inspect.h"
#include "runtime/headless/fake_http.h"
#include "runtime/libs/curl_http.h"
#include "runtime/libs/mpg123_vorbis_codecs.h"
#include "runtime/libs/sqlite_store.h"
#include "runtime/sdl/desktop.h"
#include "runtime/sdl/sdl_audio_device.h"
#include "runtime/sdl/sdl_device.h"

#include "app/root.h"

#include "tests/support/sdl_events.h"

#include "bench/support/press_log.h"
#include "bench/support/spawned_program.h"

// Last: Xlib's macros (FocusIn, None ...) would clash with the app's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "bench/support/xtest_input.h"

namespace {

using namespace tonvika;
using bench::steadyMs;
using tonvika::testing::mouseButton;
namespace fs = std::filesystem;

constexpr const char* kFirstFrameFd = "TONVIKA_BENCH_FIRST_FRAME_FD";
constexpr const char* kPressChild = "TONVIKA_BENCH_PRESS_CHILD";
const std::string kBinaryDir = TONVIKA_BINARY_DIR;
constexpr const char* kVersionAnswer = "Sver=2.3.14&Surl=https%3A%2F%2Fexemplo.com%2Ftonvika";

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t i =
      std::min(values.size() - 1, static_cast<std::size_t>(p / 100 * double(values.size())));
  return values[i];
}

// The app on a desktop window of half the phone's size, with the fake network answering the
// version check, a fresh store (so the tutorial shows) and the given audio.
class DesktopApp {
 public:
  explicit DesktopApp(std::unique_ptr<rt::Audio> audio)
      : dir_(fs::temp_directory_path() / ("tonvika-bench-" + std::to_string(::getpid()))),
        desktop_(options()),
        runtime_(platform(std::move(audio))),
        root_(runtime_) {
    desktop_.onFrameDrawn([this](double ms) {
      if (measuring_) frameMs_.push_back(ms);
    });
    keyHeard_ = runtime_.stage().addKeyDown(
        [this](const rt::KeyEvent&) { heardMs_.push_back(steadyMs()); });
    touchHeard_ = runtime_.stage().addListener(
        rt::EventType::TouchDown, [this](rt::Event&) { heardMs_.push_back(steadyMs()); });
    root_.start();
    http_->respondTo("request_update.php", 200, kVersionAnswer);
  }
  ~DesktopApp() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void runUntilClosed() { desktop_.run(runtime_); }
  void run(double ms) {
    rt::Subscription stop = runtime_.scheduler().after(ms, [this] { desktop_.quit(); });
    desktop_.run(runtime_);
  }
  // The tutorial's pages, each touched in turn (1 s apart) until the portrait face shows.
  void throughTutorial() {
    for (int page = 0; page < 8 && root_.step() == Root::Step::FirstRunGate; ++page) {
      tapWindowCentre();
      run(1000);
    }
  }
  void toPiano() {
    run(1500);
    throughTutorial();
    static_cast<rt::sdl::SdlDevice&>(runtime_.device()).turn(rt::Orientation::RotatedLeft);
    run(1500);
    for (int i = 0; i < 100 && !runtime_.audio().samplesReady(); ++i) run(50);
  }
  void tapWindowCentre() {
    int w = 0, h = 0;
    SDL_GetWindowSize(desktop_.window(), &w, &h);
    desktop_.post(mouseButton(SDL_MOUSEBUTTONDOWN, w / 2, h / 2));
    desktop_.post(mouseButton(SDL_MOUSEBUTTONUP, w / 2, h / 2));
  }
  // Where an element's centre is in the window.
  SDL_Point windowPoint(const std::string& path) {
    rt::Point p = rt::centreOnStage(*rt::findPath(runtime_.stage(), path));
    int w = 0, h = 0;
    SDL_GetWindowSize(desktop_.window(), &w, &h);
    double scale = w / runtime_.stage().stageWidth();
    return {static_cast<int>(p.x * scale), static_cast<int>(p.y * scale)};
  }

  SDL_Window* window() const { return desktop_.window(); }
  void measureFrames(bool on) { measuring_ = on; }
  const std::vector<double>& frameMs() const { return frameMs_; }
  // When the app heard each key-down and touch-down.
  const std::vector<double>& heardMs() const { return heardMs_; }
  Root& root() { return root_; }
  rt::Runtime& runtime() { return runtime_; }

 private:
  static rt::sdl::DesktopOptions options() {
    rt::sdl::DesktopOptions o;
    o.zoom = 0.5;
    return o;
  }
  rt::Platform platform(std::unique_ptr<rt::Audio> audio) {
    rt::Platform p = desktop_.makePlatform();
    auto http = std::make_unique<rt::headless::FakeHttp>();
    http_ = http.get();
    p.http = std::move(http);
    p.audio = std::move(audio);
    p.stores = std::make_unique<rt::libs::SqliteStoreOpener>(dir_.string());
    return p;
  }

  fs::path dir_;
  rt::sdl::Desktop desktop_;
  rt::headless::FakeHttp* http_ = nullptr;
  rt::Runtime runtime_;
  Root root_;
  bool measuring_ = false;
  std::vector<double> frameMs_;
  std::vector<double> heardMs_;
  rt::ListenerHandle keyHeard_, touchHeard_;
};

void useOneRasterThread() { setenv("LP_NUM_THREADS", "1", 0); }

void reportFrames(benchmark::State& state, const std::vector<double>& ms) {
  state.counters["frames"] = double(ms.size());
  state.counters["frame_p50_ms"] = percentile(ms, 50);
  state.counters["frame_p99_ms"] = percentile(ms, 99);
  state.counters["frame_max_ms"] = percentile(ms, 100);
}

// The app's Audio, noting when each voice went into the mixer's queue: the moment its
// playSample returns.
class QueueTimedAudio final : public rt::Audio {
 public:
  explicit QueueTimedAudio(std::unique_ptr<rt::Audio> audio) : audio_(std::move(audio)) {
    queuedMs_.reserve(10000);
  }
  rt::SampleId loadSample(const std::string& name, const std::string& path) override {
    return audio_->loadSample(name, path);
  }
  bool samplesReady() const override { return audio_->samplesReady(); }
  void playSample(rt::SampleId id, double volume) override {
    audio_->playSample(id, volume);
    queuedMs_.push_back(steadyMs());
  }
  void stopAll() override { audio_->stopAll(); }
  std::unique_ptr<rt::AudioStream> openStream() override { return audio_->openStream(); }
  void pump() override { audio_->pump(); }
  bool pumpPending() const override { return audio_->pumpPending(); }
  rt::SoundReport sounding() const override { return audio_->sounding(); }
  const std::vector<double>& queuedMs() const { return queuedMs_; }

 private:
  std::unique_ptr<rt::Audio> audio_;
  std::vector<double> queuedMs_;
};

// The child BM_PianoPresses starts: the app on the piano, in a window of its own, until SIGTERM
// (which SDL turns into a quit). It prints "ready X Y" (where C3 is on the screen), then at the
// end what it noted, on the steady clock: "read MS" (SDL read the press), "queued MS", "heard MS"
// (the app's listeners), "frame MS" (turn times), "buffer MS 0|1", "cpu SECONDS" (the process's
// over the presses) and "end". The bare program prints the same lines.
int pressChild() {
  auto device = std::make_unique<bench::LoggedSdlAudio>(200 * 600);
  bench::LoggedSdlAudio* logged = device.get();
  auto timed = std::make_unique<QueueTimedAudio>(std::make_unique<rt::AudioEngine>(
      std::move(device), std::make_unique<rt::libs::Mpg123VorbisCodecs>()));
  QueueTimedAudio* audio = timed.get();
  DesktopApp app(std::move(timed));
  app.toPiano();
  if (!app.runtime().audio().samplesReady()) return 1;
  SDL_Point c3 = app.windowPoint("piano_mc/C3");
  int x = 0, y = 0;
  SDL_GetWindowPosition(app.window(), &x, &y);
  std::printf("ready %d %d\n", x + c3.x, y + c3.y);
  std::fflush(stdout);
  bench::PressReads reads;
  app.measureFrames(true);
  double cpu = cpuSeconds();
  app.runUntilClosed();
  cpu = cpuSeconds() - cpu;
  for (double ms : reads.readMs()) std::printf("read %.4f\n", ms);
  for (double ms : audio->queuedMs()) std::printf("queued %.4f\n", ms);
  for (double ms : app.heardMs()) std::printf("heard %.4f\n", ms);
  for (double ms : app.frameMs()) std::printf("frame %.4f\n", ms);
  for (const auto& b : logged->pulled()) std::printf("buffer %.4f %d\n", b.startMs, b.sounding);
  std::printf("cpu %.4f\nend\n", cpu);
  return 0;
}

// What one program of BM_PianoPresses noted, read from its output.
struct Noted {
  std::vector<double> readMs, queuedMs, heardMs, frameMs;
  std::vector<bench::LoggedSdlAudio::Buffer> buffers;
  double cpuSeconds = 0;
};

Noted readNoted(int fd) {
  Noted noted;
  for (std::string line = bench::readLine(fd); !line.empty() && line != "end";
       line = bench::readLine(fd)) {
    std::istringstream in(line);
    std::string what;
    double ms = 0;
    in >> what >> ms;
    if (what == "read") noted.readMs.push_back(ms);
    if (what == "queued") noted.queuedMs.push_back(ms);
    if (what == "heard") noted.heardMs.push_back(ms);
    if (what == "frame") noted.frameMs.push_back(ms);
    if (what == "cpu") noted.cpuSeconds = ms;
    int sounding = 0;
    if (what == "buffer" && in >> sounding) noted.buffers.push_back({ms, sounding != 0});
  }
  return noted;
}

// A program BM_PianoPresses presses on: where, and when each press was sent.
struct PressTarget {
  bench::Program program;
  int x = 0, y = 0;
  std::vector<double> pressMs;
};

bool ready(PressTarget& target) {
  std::istringstream in(bench::readLine(target.program.out));
  std::string word;
  return in >> word >> target.x >> target.y && word == "ready";
}

// For each press, the first time after it (and before the next press) in `times`, less the
// press, in microseconds.
std::vector<double> usAfterPresses(const std::vector<double>& pressMs,
                                   const std::vector<double>& times) {
  std::vector<double> us;
  for (std::size_t i = 0; i < pressMs.size(); ++i) {
    double until = i + 1 < pressMs.size() ? pressMs[i + 1] : 1e300;
    auto at = std::lower_bound(times.begin(), times.end(), pressMs[i]);
    if (at != times.end() && *at < until) us.push_back(1000 * (*at - pressMs[i]));
  }
  return us;
}

// Which buffer first sounded after each press: 1 is the first buffer that began after it.
// Presses whose previous buffer still sounded are not counted (-1).
std::vector<int> buffersToSound(const std::vector<double>& pressMs,
                                const std::vector<bench::LoggedSdlAudio::Buffer>& buffers) {
  std::vector<int> found;
  for (double press : pressMs) {
    auto first = std::find_if(buffers.begin(), buffers.end(),
                              [&](const auto& b) { return b.startMs >= press; });
    if (first == buffers.end() || first == buffers.begin() || std::prev(first)->sounding) {
      found.push_back(-1);
      continue;
    }
    auto sounding = std::find_if(first, buffers.end(), [](const auto& b) { return b.sounding; });
    found.push_back(sounding == buffers.end() ? 1000 : static_cast<int>(sounding - first) + 1);
  }
  return found;
}

// A block of presses on one program, the pointer over it: the first after a pause, the others
// at a melody's gaps.
void pressBlock(Display* x, PressTarget& target, bool touches, std::mt19937& random, int presses) {
  std::uniform_real_distribution<double> gap(80, 300), hold(30, 90);
  auto sleepMs = [](double ms) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
  };
  bench::movePointer(x, target.x, target.y);
  XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);  // keys go where it points
  for (int i = 0; i < presses; ++i) {
    sleepMs(i == 0 ? 1500 : gap(random));
    target.pressMs.push_back(steadyMs());
    if (touches)
      bench::leftButton(x, true);
    else
      bench::key(x, XK_g, true);  // C4
    sleepMs(hold(random));
    if (touches)
      bench::leftButton(x, false);
    else
      bench::key(x, XK_g, false);
  }
}

void reportPresses(benchmark::State& state, const std::string& who, const PressTarget& target,
                   const Noted& noted) {
  std::vector<double> queuedUs = usAfterPresses(target.pressMs, noted.queuedMs);
  std::vector<int> found = buffersToSound(target.pressMs, noted.buffers);
  auto count = [&](auto pred) { return double(std::count_if(found.begin(), found.end(), pred)); };
  double measured = count([](int b) { return b > 0; });
  state.counters[who + "presses_queued"] = double(queuedUs.size());
  state.counters[who + "buffer_share_presses"] = measured;
  state.counters[who + "queue_p50_us"] = percentile(queuedUs, 50);
  state.counters[who + "queue_p99_us"] = percentile(queuedUs, 99);
  // The program's own part: from SDL's reading the press to the queue.
  std::vector<double> readToQueueUs = usAfterPresses(noted.readMs, noted.queuedMs);
  state.counters[who + "read_to_queue_p50_us"] = percentile(readToQueueUs, 50);
  state.counters[who + "read_to_queue_p99_us"] = percentile(readToQueueUs, 99);
  state.counters[who + "in_first_buffer_pct"] =
      100 * count([](int b) { return b == 1; }) / std::max(1.0, measured);
  state.counters[who + "later_than_second"] = count([](int b) { return b > 2; });
}

void BM_PianoPresses(benchmark::State& state) {
  const bool touches = state.range(0) == 1;
  const int kBlocks = 19, kPressesPerBlock = 12;
  useOneRasterThread();
  Display* x = XOpenDisplay(nullptr);
  if (!x) return state.SkipWithError("no X display (run it under xvfb-run)");
  for (auto _ : state) {
    setenv(kPressChild, "1", 1);
    PressTarget app{bench::start({"/proc/self/exe"}, true), 0, 0, {}};
    unsetenv(kPressChild);
    PressTarget bare{bench::start({kBinaryDir + "/bench/bench_peer_bare_press"}, true), 0, 0, {}};
    if (!ready(app) || !ready(bare)) {
      bench::stop(app.program);
      bench::stop(bare.program);
      state.SkipWithError("the app or the bare program did not come up");
      break;
    }
    std::mt19937 random(7);
    for (int block = 0; block < kBlocks; ++block) {
      pressBlock(x, block % 2 ? app : bare, touches, random, kPressesPerBlock);
      pressBlock(x, block % 2 ? bare : app, touches, random, kPressesPerBlock);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(app.program.pid, SIGTERM);
    kill(bare.program.pid, SIGTERM);
    Noted fromApp = readNoted(app.program.out), fromBare = readNoted(bare.program.out);
    bench::stop(app.program);
    bench::stop(bare.program);
    reportPresses(state, "", app, fromApp);
    reportPresses(state, "bare_", bare, fromBare);
    state.counters["p99_over_bare_us"] =
        state.counters["queue_p99_us"] - state.counters["bare_queue_p99_us"];
    std::vector<double> heardUs = usAfterPresses(app.pressMs, fromApp.heardMs);
    state.counters["heard_p50_us"] = percentile(heardUs, 50);
    state.counters["heard_p99_us"] = percentile(heardUs, 99);
    reportFrames(state, fromApp.frameMs);
    double seconds = (app.pressMs.back() - app.pressMs.front()) / 1000;
    state.counters["cpu_pct_of_a_core"] = 100 * fromApp.cpuSeconds / std::max(1.0, seconds);
  }
  XCloseDisplay(x);
}
BENCHMARK(BM_PianoPresses)
    ->ArgName("touches")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_TutorialFrames(benchmark::State& state) {
  useOneRasterThread();
  for (auto _ : state) {
    DesktopApp app(rt::sdl::makeDesktopAudio());
    app.measureFrames(true);
    app.run(1500);  // the version check slides away over the tutorial
    app.throughTutorial();
    if (app.root().step() != Root::Step::PortraitFace)
      state.SkipWithError("the tutorial did not end");
    // The app's first frame draws everything for the first time: BM_ExecToFirstFrame's.
    reportFrames(state, {app.frameMs().begin() + 1, app.frameMs().end()});
  }
}
BENCHMARK(BM_TutorialFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleCpu(benchmark::State& state) {
  const bool piano = state.range(0) == 1;
  useOneRasterThread();
  for (auto _ : state) {
    DesktopApp app(rt::sdl::makeDesktopAudio());
    if (piano)
      app.toPiano();
    else
      app.run(1500);
    app.run(1000);  // settles
    std::uint64_t frames = app.runtime().framesDrawn();
    double cpu = cpuSeconds(), start = steadyMs();
    app.run(5000);
    double seconds = (steadyMs() - start) / 1000;
    state.counters["cpu_pct_of_a_core"] = 100 * (cpuSeconds() - cpu) / seconds;
    state.counters["frames_drawn"] = double(app.runtime().framesDrawn() - frames);
  }
}
BENCHMARK(BM_IdleCpu)
    ->ArgName("piano")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The child: the app as the tonvika program starts it, which writes the moment of its first
// frame to the parent and ends.
int firstFrameChild(int fd) {
  fs::path dir = fs::temp_directory_path() / ("tonvika-bench-start-" + std::to_string(::getpid()));
  {
    rt::sdl::Desktop desktop({});
    rt::Platform platform = desktop.makePlatform();
    rt::libs::CurlHttpOptions http;
    http.wakeLoop = desktop.waker();
    platform.http = std::make_unique<rt::libs::CurlHttp>(http);
    platform.audio = rt::sdl::makeDesktopAudio();
    platform.stores = std::make_unique<rt::libs::SqliteStoreOpener>(dir.string());
    rt::Runtime runtime(std::move(platform));
    Root root(runtime);
    root.start();
    desktop.onFrameDrawn([&](double) {
      double at = steadyMs();
      if (::write(fd, &at, sizeof at) != sizeof at) std::perror("write");
      desktop.quit();
    });
    desktop.run(runtime);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}

void BM_ExecToFirstFrame(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) return state.SkipWithError("no pipe");
    double start = steadyMs();
    pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      setenv(kFirstFrameFd, std::to_string(fds[1]).c_str(), 1);
      ::execl("/proc/self/exe", "bench_desktop_loop", static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(fds[1]);
    double at = 0;
    bool got = ::read(fds[0], &at, sizeof at) == sizeof at;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got) return state.SkipWithError("the child drew no frame");
    ms.push_back(at - start);
  }
  state.counters["median_ms"] = percentile(ms, 50);
  state.counters["max_ms"] = percentile(ms, 100);
}
BENCHMARK(BM_ExecToFirstFrame)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* fd = std::getenv(kFirstFrameFd)) return firstFrameChild(std::atoi(fd));
  if (std::getenv(kPressChild)) return pressChild();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
