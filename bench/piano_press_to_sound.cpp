// From a touch-down on a piano key, through the app (the piano screen, its keyboard and the
// audio engine), to the first frame that is not silent on a virtual device of 256-frame
// buffers at 48 kHz. The target is at most one buffer: the sound starts in the first buffer
// the device pulls after the touch.
#include <chrono>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "shell/app_state.h"
#include "app/root.h"
#include "net/api.h"
#include "piano/piano_samples.h"
#include "piano/piano_screen.h"
#include "runtime/headless/harness.h"
#include "runtime/inspect.h"

namespace {

using namespace tonvika;

constexpr int kMaxBuffers = 64;

// The landscape face on a 1080 x 1920 phone, on the test harness: the real mixer on its
// virtual device, which only this benchmark pulls.
struct PianoOnVirtualDevice {
  PianoOnVirtualDevice() {
    harness.rotate(rt::Orientation::RotatedLeft);
    state.ref_screenResolutionX = 1080;
    state.ref_screenResolutionY = 1920;
    state.ref_resolution = resolutionClass(1080, 1920);
    net::setServerBases(state, "http://127.0.0.1:9/");
    samples = std::make_unique<PianoSamples>(harness.runtime().audio(), harness.runtime().assetDir());
    for (int wait = 0; wait < 1000 && !harness.runtime().audio().samplesReady(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    screen = std::make_unique<PianoScreen>(harness.runtime(), state, *samples);
    harness.stage().addChild(screen->view());
    audioDevice = &harness.audioDevice();
  }

  // Buffers pulled until one holds sound, and where in that buffer the sound begins.
  std::pair<int, int> pullUntilSound() {
    for (int buffers = 1; buffers <= kMaxBuffers; ++buffers) {
      const std::vector<float>& b = audioDevice->pull();
      for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i] != 0.0f) return {buffers, static_cast<int>(i / 2)};
      }
    }
    return {kMaxBuffers + 1, 0};
  }

  rt::headless::Harness harness;
  rt::headless::VirtualAudioDevice* audioDevice = nullptr;
  AppState state;
  std::unique_ptr<PianoSamples> samples;
  std::unique_ptr<PianoScreen> screen;
};

void BM_TouchDownToFirstSoundingFrame(benchmark::State& state) {
  PianoOnVirtualDevice piano;
  if (!piano.harness.runtime().audio().samplesReady()) {
    state.SkipWithError("the piano samples did not decode");
    return;
  }
  rt::Stage& stage = piano.harness.stage();
  rt::Point c3 = rt::centreOnStage(piano.harness.get("piano_mc/C3"));
  int worstBuffers = 0;
  double frames = 0;
  for (auto _ : state) {
    stage.touchDown(c3);
    auto [buffers, offset] = piano.pullUntilSound();
    state.PauseTiming();
    worstBuffers = std::max(worstBuffers, buffers);
    frames += (buffers - 1) * piano.audioDevice->bufferFrames() + offset;
    stage.touchUp(c3);  // sustain off: the key at rest silences everything
    piano.audioDevice->pullBuffers(4);
    state.ResumeTiming();
  }
  state.counters["worst_buffers_to_sound"] = worstBuffers;
  state.counters["mean_frames_to_sound"] = frames / static_cast<double>(state.iterations());
  if (worstBuffers > 1) state.SkipWithError("a key took more than one buffer to sound");
}
BENCHMARK(BM_TouchDownToFirstSoundingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
