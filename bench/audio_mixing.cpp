// Mixing cost: 60 piano voices and one MP3 channel at once (and smaller loads beside), through
// the limiter, on one core.
// x_realtime is seconds of output mixed per second of wall time.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/headless/virtual_audio_device.h"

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

// The test fixture, found from this file's place in the source tree.
std::string fixture(const std::string& name) {
  const std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../tests/fixtures/audio/" + name;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Arguments: the number of voices, and whether a stream plays.
void BM_Mix(benchmark::State& state) {
  const auto voices = static_cast<int>(state.range(0));
  const bool withStream = state.range(1) != 0;
  auto audio = rt::headless::makeVirtualAudio(kRate, kBuffer);
  rt::AudioEngine& engine = *audio.engine;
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
    benchmark::DoNotOptimize(audio.device->pull().data());
    ++buffers;
    if (buffers % 3 == 0) {  // the main loop's turns, which keep the stream's window filled
      state.PauseTiming();
      engine.pump();
      if (buffers % (2 * kRate / kBuffer) == 0) restart();  // a multiple of 3 buffers
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(buffers * kBuffer);
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(buffers) * kBuffer / kRate,
                                                    benchmark::Counter::kIsRate);
  state.counters["voices"] = static_cast<double>(engine.sounding().voices.size());
  state.counters["channels"] = static_cast<double>(engine.sounding().channels.size());
}
BENCHMARK(BM_Mix)->Args({60, 1})->Args({60, 0})->Args({0, 1})->Args({3, 1});

}  // namespace
