// Mixing cost: 60 piano voices and one MP3 channel at once (and smaller loads beside), through
// the limiter, on one core. One iteration is one turn of the main loop: three device buffers of
// 256 frames, then the pumps, which decode the 44.1 kHz MP3 and convert it to the device's
// 48 kHz; the stream restarts every 2 s, so each restart decodes its window of 1.4 s ahead again.
//  - pumps 0: the pumps run on an event thread of their own beside the rendering thread, as in
//    the app, and the clock times the rendering thread's buffers: the mixer's figure, beside
//    its goal for 60 voices and a stream;
//  - pumps 1: the pumps run between the buffers on the rendering thread and are on the clock:
//    the mixer's figure timed together with the decoding that feeds its stream (everything that
//    sound costs, on one core).
// The converter is libsamplerate's (src 1) or linear interpolation (src 0, what the mixer did
// before in its callback). x_realtime is seconds of output mixed per second of timed wall time.
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/audio/audio_engine.h"
#include "runtime/headless/virtual_audio_device.h"

#include "bench/resampling_codecs.h"
#include "bench/support/event_thread_beside.h"
#include "tonvika_settings.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 256;
constexpr int kBuffersPerTurn = 3;  // 16 ms: a frame of the main loop at 60 Hz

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
// 1 libsamplerate), and where the pumps run (0 beside, 1 between the buffers, on the clock).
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
  const auto turn = [&](long buffers) {  // the main loop's turn, which keeps the window filled
    engine.pump();
    if (buffers % (2 * kRate / kBuffer) == 0) restart();  // a multiple of the turn's buffers
  };
  std::optional<bench_audio::EventThreadBeside> eventThread;
  if (!pumpsTimed) eventThread.emplace(turn);
  long buffers = 0;
  double timed = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBuffersPerTurn; ++i) benchmark::DoNotOptimize(device.pull().data());
    buffers += kBuffersPerTurn;
    if (pumpsTimed) turn(buffers);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (eventThread) eventThread->handOver(buffers);
    state.SetIterationTime(seconds);
    timed += seconds;
  }
  if (eventThread) eventThread->drain();
  state.SetItemsProcessed(buffers * kBuffer);
  state.counters["x_realtime"] = static_cast<double>(buffers) * kBuffer / kRate / timed;
  if (voices == 60 && withStream && !pumpsTimed) state.counters["x_realtime_goal"] = 1500;
  state.counters["voices"] = static_cast<double>(engine.sounding().voices.size());
  state.counters["channels"] = static_cast<double>(engine.sounding().channels.size());
}
BENCHMARK(BM_Mix)
    ->ArgNames({"voices", "stream", "src", "pumps"})
    ->UseManualTime()
    ->Args({60, 1, 1, 0})
    ->Args({60, 0, 1, 0})
    ->Args({0, 1, 1, 0})
    ->Args({3, 1, 1, 0})
    ->Args({60, 1, 1, 1})
    ->Args({60, 1, 0, 1})
    ->Args({0, 1, 1, 1})
    ->Args({0, 1, 0, 1});

}  // namespace
