// From a touch-down on a piano key, through the app (the piano screen, its keyboard and the
// audio engine), to the first frame that is not silent on a virtual device of 256-frame
// buffers at 48 kHz. The target is at most one buffer: the sound starts in the first buffer
// the device pulls after the touch.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/app_state.h"
#include "app/root.h"
#include "net/api.h"
#include "piano/piano_samples.h"
#include "piano/piano_screen.h"
#include "runtime/headless/fake_device.h"
#include "runtime/headless/fake_http.h"
#include "runtime/headless/fake_webview.h"
#include "runtime/headless/virtual_audio_device.h"
#include "runtime/headless/virtual_clock.h"
#include "runtime/inspect.h"
#include "runtime/sdl/sdl_picture_decoder.h"
#include "runtime/sdl/sqlite_store.h"
#include "runtime/sdl/ttf_text.h"
#include "tonvika_settings.h"

namespace {

using namespace tonvika;

constexpr int kBufferFrames = 256;
constexpr int kMaxBuffers = 64;

// The landscape face on a 1080 x 1920 phone, with the real mixer on a virtual device.
struct PianoOnVirtualDevice {
  PianoOnVirtualDevice() {
    rt::Platform p;
    p.clock = std::make_unique<rt::headless::VirtualClock>();
    p.http = std::make_unique<rt::headless::FakeHttp>();
    auto device = std::make_unique<rt::headless::FakeDevice>(1080, 1920, rt::LocalDate{2026, 12, 22});
    device->rotate(rt::Orientation::RotatedLeft);
    p.device = std::move(device);
    p.webView = std::make_unique<rt::headless::FakeWebView>();
    p.text = std::make_shared<rt::sdl::TtfTextEngine>();
    p.pictures = std::make_unique<rt::sdl::SdlPictureDecoder>();
    rt::headless::VirtualAudio audio = rt::headless::makeVirtualAudio(48000, kBufferFrames);
    audioDevice = audio.device;
    p.audio = std::move(audio.engine);
    p.stores = std::make_unique<rt::sdl::SqliteStoreOpener>(
        (std::filesystem::temp_directory_path() / "tonvika-bench-piano").string());
    p.assetDir = tonvika::settings::assetDir;
    runtime = std::make_unique<rt::Runtime>(std::move(p));

    state.ref_screenResolutionX = 1080;
    state.ref_screenResolutionY = 1920;
    state.ref_resolution = resolutionClass(1080, 1920);
    net::setServerBases(state, "http://127.0.0.1:9/");
    samples = std::make_unique<PianoSamples>(runtime->audio(), runtime->assetDir());
    for (int wait = 0; wait < 1000 && !runtime->audio().samplesReady(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    screen = std::make_unique<PianoScreen>(*runtime, state, *samples);
    runtime->stage().addChild(screen->view());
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

  rt::headless::VirtualAudioDevice* audioDevice = nullptr;
  std::unique_ptr<rt::Runtime> runtime;
  AppState state;
  std::unique_ptr<PianoSamples> samples;
  std::unique_ptr<PianoScreen> screen;
};

void BM_TouchDownToFirstSoundingFrame(benchmark::State& state) {
  PianoOnVirtualDevice piano;
  if (!piano.runtime->audio().samplesReady()) {
    state.SkipWithError("the piano samples did not decode");
    return;
  }
  rt::Stage& stage = piano.runtime->stage();
  rt::Point c3 = rt::centreOnStage(*piano.runtime->stage().findByName("C3"));
  int worstBuffers = 0;
  double frames = 0;
  for (auto _ : state) {
    stage.touchDown(c3);
    auto [buffers, offset] = piano.pullUntilSound();
    state.PauseTiming();
    worstBuffers = std::max(worstBuffers, buffers);
    frames += (buffers - 1) * kBufferFrames + offset;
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
