// Mixing cost: 60 piano voices and one MP3 channel at once (and smaller loads beside), through
// the limiter, on one core. The main loop's pumps, which decode the 44.1 kHz MP3 and convert it
// to the device's 48 kHz, are off the clock (pumps 0: the mixer alone, as this figure always
// was) or on it (pumps 1: everything that sound costs, though the pumps run on the event
// thread, not the audio thread); the stream restarts every 2 s, so each restart decodes its
// window of 1.4 s ahead again. The converter is libsamplerate's (src 1) or linear
// interpolation (src 0, what the mixer did before in its callback).
// x_realtime is seconds of output mixed per second of wall time.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/audio/audio_engine.h"
#include "runtime/headless/virtual_audio_device.h"

#include "bench/resampling_codecs.h"
#include "tonvika_settings.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 256;

std::string keyId(int index) {
  static const char* const names[] = {"C",  "CS", "D",  "DS", "E",  "F",
                                      "FS", "G",  "GS", "A",  "AS", "B"};
  const std::string n = names[index % 12];
  return n.substr(0, 1) + std::to_string(index / 12 + 1) + n.substr(1);
}

std::string fixture(const std::string& name) {
  return std::string(TONVIKA_SOURCE_DIR) + "/tests/fixtures/audio/" + name;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Arguments: the number of voices, whether a stream plays, the stream's converter (0 linear,
// 1 libsamplerate), and whether the pumps are on the clock.
void BM_Mix(benchmark::State& state) {
  const auto voices = static_cast<int>(state.range(0));
  const bool withStream = state.range(1) != 0;
  const auto converter = static_cast<bench_audio::Converter>(state.range(2));
  const bool pumpsTimed = state.range(3) != 0;
  auto owned = std::make_unique<rt::headless::VirtualAudioDevice>(kRate, kBuffer);
  rt::headless::VirtualAudioDevice& device = *owned;
  rt::AudioEngine engine(std::move(owned),
                         std::make_unique<bench_audio::BenchCodecs>(converter, false));
  std::vector<rt::SampleId> keys;
  for (int i = 0; i < voices; ++i) {
    keys.push_back(engine.loadSample(
        keyId(i), std::string(tonvika::settings::assetDir) + "/sounds/piano/" + keyId(i) + ".ogg"));
  }
  auto stream = engine.openStream();
  stream->feed(readFile(fixture("two_tones.mp3")));
  stream->finishFeeding();
  while (!stream->complete() && !stream->failed()) engine.pump();
  const auto restart = [&] {  // every 2 s, before the 3 s samples and the 4 s stream end
    engine.stopAll();
    for (const rt::SampleId k : keys) engine.playSample(k, 0.5);
    if (withStream) stream->play(0, 1);
  };
  restart();
  long buffers = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(device.pull().data());
    ++buffers;
    if (buffers % 3 == 0) {  // the main loop's turns, which keep the stream's window filled
      if (!pumpsTimed) state.PauseTiming();
      engine.pump();
      if (buffers % (2 * kRate / kBuffer) == 0) restart();  // a multiple of 3 buffers
      if (!pumpsTimed) state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(buffers * kBuffer);
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(buffers) * kBuffer / kRate,
                                                    benchmark::Counter::kIsRate);
  state.counters["voices"] = static_cast<double>(engine.sounding().voices.size());
  state.counters["channels"] = static_cast<double>(engine.sounding().channels.size());
}
BENCHMARK(BM_Mix)
    ->ArgNames({"voices", "stream", "src", "pumps"})
    ->Args({60, 1, 1, 0})
    ->Args({60, 0, 1, 0})
    ->Args({0, 1, 1, 0})
    ->Args({3, 1, 1, 0})
    ->Args({60, 1, 1, 1})
    ->Args({60, 1, 0, 1})
    ->Args({0, 1, 1, 1})
    ->Args({0, 1, 0, 1});

}  // namespace
