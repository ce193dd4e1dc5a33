// Press-to-sound on a 256-frame virtual device: frames from a start command to the first
// non-zero output frame. The command is picked up at the start of the next buffer, so on a
// real device this comes on top of the wait for that buffer (at most one buffer).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "runtime/headless/virtual_audio_device.h"
#include "tonvika_settings.h"

namespace {

constexpr int kBuffer = 256;

void BM_PressToSound(benchmark::State& state) {
  auto audio = rt::headless::makeVirtualAudio(48000, kBuffer);
  const std::string path = std::string(tonvika::settings::assetDir) + "/sounds/piano/C3.ogg";
  const rt::SampleId c3 = audio.engine->loadSample("C3", path);
  audio.engine->playSample(c3, 0);  // decoded before timing starts
  audio.device->pullBuffers(2);
  long worst = 0;
  long total = 0;
  long presses = 0;
  for (auto _ : state) {
    audio.engine->playSample(c3);
    long frames = 0;
    for (bool heard = false; !heard && frames < 48000;) {
      const std::vector<float>& buffer = audio.device->pull();
      for (int i = 0; i < kBuffer && !heard; ++i) {
        ++frames;
        heard = buffer[2 * i] != 0.0f || buffer[2 * i + 1] != 0.0f;
      }
    }
    worst = std::max(worst, frames);
    total += frames;
    ++presses;
    state.PauseTiming();
    audio.engine->stopAll();
    audio.device->pullBuffers(2);
    audio.engine->pump();
    state.ResumeTiming();
  }
  state.counters["frames_to_sound_max"] = static_cast<double>(worst);
  state.counters["frames_to_sound_mean"] = static_cast<double>(total) / std::max(presses, 1L);
  state.counters["buffer_frames"] = kBuffer;
}
BENCHMARK(BM_PressToSound);

}  // namespace
