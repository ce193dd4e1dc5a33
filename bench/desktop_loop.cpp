// The app in a real desktop window, measured the way a user meets it. Run it under Xvfb with
// Mesa's rasteriser on one thread, like a two-core phone:
//
//   LP_NUM_THREADS=1 xvfb-run -a -s "-screen 0 1280x1024x24" build-rel/bench/bench_desktop_loop
//
// - BM_PianoPresses/keys|touches: presses injected from another thread at random moments are
//   handed to the desktop loop the way a phone's input thread hands over a touch (queued, and
//   the sleeping loop woken at once) and go through the app to the mixer, which a device of
//   its own pulls in real time on its thread (256 frames at 48 kHz, paced by the steady clock;
//   SDL's dummy driver jitters by several milliseconds). For each press: which buffer, counted
//   from the first one that began after the press, first holds sound. Goal: 99 % in the first,
//   none later than the second. Also the frame times of the window meanwhile.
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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <SDL.h>

#include "runtime/audio/audio_engine.h"
#include "runtime/audio/mixer.h"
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

namespace {

using namespace tonvika;
using tonvika::testing::key;
using tonvika::testing::mouseButton;
namespace fs = std::filesystem;

constexpr const char* kFirstFrameFd = "TONVIKA_BENCH_FIRST_FRAME_FD";
constexpr const char* kVersionAnswer = "Sver=2.3.14&Surl=https%3A%2F%2Fexemplo.com%2Ftonvika";

double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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

// Pulls the mixer on a thread of its own, one buffer every 256/48000 s by the steady clock, and
// notes when each buffer began and whether it held sound.
class PacedDevice final : public rt::AudioDevice {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kFrames = 256;
  struct Buffer {
    double startMs = 0;
    bool sounding = false;
  };

  explicit PacedDevice(std::size_t capacity) : buffers_(capacity) {}
  ~PacedDevice() override { stop(); }
  int sampleRate() const override { return kRate; }
  int bufferFrames() const override { return kFrames; }
  void start(rt::Mixer& mixer) override {
    running_ = true;
    thread_ = std::thread([this, &mixer] { pull(mixer); });
  }
  void stop() override {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<Buffer> pulled() const {
    return {buffers_.begin(),
            buffers_.begin() + static_cast<std::ptrdiff_t>(count_.load(std::memory_order_acquire))};
  }
  bool lastSilent() const {
    std::size_t n = count_.load(std::memory_order_acquire);
    return n > 0 && !buffers_[n - 1].sounding;
  }

 private:
  void pull(rt::Mixer& mixer) {
    std::vector<float> out(2 * kFrames);
    const auto period = std::chrono::nanoseconds(1'000'000'000LL * kFrames / kRate);
    auto next = std::chrono::steady_clock::now();
    while (running_) {
      double start = nowMs();
      mixer.render(out.data(), kFrames);
      bool sounding = std::any_of(out.begin(), out.end(), [](float s) { return s != 0.0f; });
      std::size_t n = count_.load(std::memory_order_relaxed);
      if (n < buffers_.size()) {
        buffers_[n] = {start, sounding};
        count_.store(n + 1, std::memory_order_release);
      }
      next += period;
      std::this_thread::sleep_until(next);
    }
  }

  std::vector<Buffer> buffers_;
  std::atomic<std::size_t> count_{0};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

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
    keyHeard_ =
        runtime_.stage().addKeyDown([this](const rt::KeyEvent&) { heardMs_.push_back(nowMs()); });
    touchHeard_ = runtime_.stage().addListener(rt::EventType::TouchDown,
                                               [this](rt::Event&) { heardMs_.push_back(nowMs()); });
    root_.start();
    http_->respondTo("request_update.php", 200, kVersionAnswer);
  }
  ~DesktopApp() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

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

  // From any thread, as a phone's input thread hands over a touch.
  void post(const SDL_Event& event) { desktop_.post(event); }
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

struct Press {
  double atMs = 0;
};

// Which buffer first sounded after each press: 1 is the first buffer that began after it.
// Presses whose previous buffer still sounded are not counted (-1).
std::vector<int> buffersToSound(const std::vector<Press>& presses,
                                const std::vector<PacedDevice::Buffer>& buffers) {
  std::vector<int> found;
  for (const Press& press : presses) {
    auto first = std::find_if(buffers.begin(), buffers.end(),
                              [&](const auto& b) { return b.startMs >= press.atMs; });
    if (first == buffers.end() || first == buffers.begin() || std::prev(first)->sounding) {
      found.push_back(-1);
      continue;
    }
    auto sounding = std::find_if(first, buffers.end(), [](const auto& b) { return b.sounding; });
    found.push_back(sounding == buffers.end() ? 1000 : static_cast<int>(sounding - first) + 1);
  }
  return found;
}

void BM_PianoPresses(benchmark::State& state) {
  const bool touches = state.range(0) == 1;
  const int kPresses = 150;
  useOneRasterThread();
  for (auto _ : state) {
    auto device = std::make_unique<PacedDevice>(120 * PacedDevice::kRate / PacedDevice::kFrames);
    PacedDevice* paced = device.get();
    DesktopApp app(std::make_unique<rt::AudioEngine>(
        std::move(device), std::make_unique<rt::libs::Mpg123VorbisCodecs>()));
    app.toPiano();
    if (!app.runtime().audio().samplesReady()) {
      state.SkipWithError("the piano did not come up");
      return;
    }
    SDL_Point c3 = app.windowPoint("piano_mc/C3");
    std::vector<Press> presses;
    std::atomic<bool> done{false};
    std::thread injector([&] {
      std::mt19937 random(7);
      std::uniform_real_distribution<double> gap(40, 140), hold(30, 90);
      for (int i = 0; i < kPresses; ++i) {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(gap(random)));
        for (int wait = 0; wait < 2000 && !paced->lastSilent(); ++wait)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(gap(random)));
        presses.push_back({nowMs()});
        app.post(touches ? mouseButton(SDL_MOUSEBUTTONDOWN, c3.x, c3.y)
                         : key(SDL_KEYDOWN, SDL_SCANCODE_G, SDLK_g));
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(hold(random)));
        app.post(touches ? mouseButton(SDL_MOUSEBUTTONUP, c3.x, c3.y)
                         : key(SDL_KEYUP, SDL_SCANCODE_G, SDLK_g));
      }
      done = true;
    });
    app.measureFrames(true);
    while (!done) app.run(200);
    app.run(300);
    injector.join();
    std::vector<int> found = buffersToSound(presses, paced->pulled());
    auto count = [&](auto pred) { return double(std::count_if(found.begin(), found.end(), pred)); };
    double measured = count([](int b) { return b > 0; });
    state.counters["presses"] = measured;
    state.counters["in_first_buffer_pct"] =
        100 * count([](int b) { return b == 1; }) / std::max(1.0, measured);
    state.counters["in_second_buffer"] = count([](int b) { return b == 2; });
    state.counters["later"] = count([](int b) { return b > 2; });
    reportFrames(state, app.frameMs());
    std::vector<double> heardUs;
    const std::vector<double>& heard = app.heardMs();
    for (std::size_t i = 0; i < presses.size() && i + heard.size() >= presses.size(); ++i)
      heardUs.push_back(1000 * (heard[heard.size() - presses.size() + i] - presses[i].atMs));
    state.counters["heard_p50_us"] = percentile(heardUs, 50);
    state.counters["heard_p99_us"] = percentile(heardUs, 99);
  }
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
    double cpu = cpuSeconds(), start = nowMs();
    app.run(5000);
    double seconds = (nowMs() - start) / 1000;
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
      double at = nowMs();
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
    double start = nowMs();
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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
