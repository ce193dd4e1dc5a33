// Listening, end to end: a sung melody into the microphone, to the readout of the practice
// sheet on the stage.
//  - BM_SungIntoTheVirtualMicrophoneToTheReadout: the headless harness in virtual time, the
//    real app path (the virtual microphone's 256-frame blocks on the clock's pace, read on
//    every display refresh by the sheet's listener, the real pitch detector, the sheet's
//    readout text on the stage). A legato melody of steps of 2 to 7 semitones, 350 ms a note,
//    with vibrato of +-30 cents; latency_* is from a note's onset in the sung sound to the
//    first refresh whose readout names the new note (so it includes the refresh's pace);
//    missed counts notes never named. app_cpu_pct is the event thread's time over the sung
//    time (reading, detecting, drawing the sheet's strip into the display tree; no renderer).
//  - BM_SdlCaptureToReading: the real desktop capture path on SDL's disk driver, which captures
//    a raw file on SDL's own capture thread at the device's pace (these machines have no
//    capture device): SdlAudioInput's callback and queue, the event thread reading it every
//    1/60 s of real time and the real detector; latency_* is from the onset (the time capture
//    started plus the onset's place in the file) to the first read whose reading names the
//    note. The disk driver sleeps a buffer's time per buffer, so its pace stands in for a
//    device's; the figure is the path's share over that pace, not a microphone's own latency.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/audio/pitch_detector.h"
#include "runtime/display/inspect.h"
#include "runtime/headless/rig/harness.h"
#include "runtime/sdl/sdl_audio_device.h"
#include "runtime/sdl/sdl_audio_input.h"

#include "net/api.h"

#include "browser/video_audios.h"

#include "tools/sing/voice_synth.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr double kNoteMs = 350;
constexpr int kNotes = 120;
constexpr double kFrameMs = 1000.0 / 60;

struct Melody {
  rt::MonoSound sound;
  std::vector<int> notes;  // one per kNoteMs
};

// Steps of 2 .. 7 semitones up or down inside A2 .. A4, sung legato.
Melody legatoMelody(int rate, int count, unsigned seed) {
  std::mt19937 random(seed);
  Melody m;
  m.sound.rate = rate;
  int note = 57;
  for (int i = 0; i < count; ++i) {
    int step = std::uniform_int_distribution<int>(2, 7)(random);
    if (note + step > 69 || (note - step >= 45 && random() % 2)) step = -step;
    note += step;
    m.notes.push_back(note);
    voice::Voice v;
    v.rate = rate;
    v.midiNote = note;
    v.seconds = kNoteMs / 1000;
    v.vibratoCents = 30;
    v.seed = static_cast<std::uint32_t>(i + 1);
    const voice::Sung sung = voice::sing(v);
    m.sound.frames.insert(m.sound.frames.end(), sung.samples.begin(), sung.samples.end());
  }
  return m;
}

bool names(const std::string& readout, int midi) {
  return readout.rfind(rt::noteName(midi) + "  ", 0) == 0;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void report(benchmark::State& state, const std::vector<double>& latencies, int missed) {
  state.counters["latency_p50_ms"] = percentile(latencies, 0.5);
  state.counters["latency_p99_ms"] = percentile(latencies, 0.99);
  state.counters["latency_max_ms"] = percentile(latencies, 1.0);
  state.counters["missed"] = missed;
}

void BM_SungIntoTheVirtualMicrophoneToTheReadout(benchmark::State& state) {
  const Melody melody = legatoMelody(48000, kNotes, 7);
  std::vector<double> latencies;
  int missed = 0;
  double appSeconds = 0;
  for (auto _ : state) {
    rt::headless::Harness harness;
    tonvika::AppState app;
    app.ref_screenResolutionX = 1080;
    app.ref_screenResolutionY = 1920;
    tonvika::net::setServerBases(app, "http://127.0.0.1:9/");
    auto layer = std::make_shared<rt::Sprite>();
    harness.stage().addChild(layer);
    tonvika::VideoAudios panel(harness.runtime(), app, 92);
    harness.stage().addChild(panel.view());
    panel.placeSheet(*layer);
    panel.sheet().open();
    auto& readout = dynamic_cast<rt::TextField&>(harness.get("cantar_audiosExe_mc/cantar_leitura"));
    harness.advance(200);
    const double sungAt = harness.clock().nowMs();
    harness.microphone().sing(melody.sound);
    const auto started = Steady::now();
    for (std::size_t i = 0; i < melody.notes.size(); ++i) {
      const double onset = sungAt + i * kNoteMs;
      bool named = false;
      while (harness.clock().nowMs() < onset + kNoteMs) {
        harness.advance(kFrameMs);
        if (!named && names(readout.text(), melody.notes[i])) {
          named = true;
          if (i > 0) latencies.push_back(harness.clock().nowMs() - onset);
        }
      }
      missed += !named;
    }
    appSeconds += std::chrono::duration<double>(Steady::now() - started).count();
  }
  report(state, latencies, missed);
  state.counters["app_cpu_pct"] =
      100 * appSeconds / (static_cast<double>(state.iterations()) * kNotes * kNoteMs / 1000);
}
BENCHMARK(BM_SungIntoTheVirtualMicrophoneToTheReadout)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SdlCaptureToReading(benchmark::State& state) {
  const int notes = 30;
  const Melody melody = legatoMelody(48000, notes, 11);
  const std::string raw = "/tmp/tonvika-bench-listening.raw";
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(melody.sound.frames.data()),
             static_cast<std::streamsize>(melody.sound.frames.size() * sizeof(float)));
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIOFILEIN", raw.c_str(), 1);
  std::vector<double> latencies;
  int missed = 0;
  for (auto _ : state) {
    rt::sdl::SdlAudioDevice output;
    rt::sdl::SdlAudioInput microphone(output);
    if (!microphone.open()) {
      state.SkipWithError("SDL's disk driver could not capture");
      return;
    }
    rt::PitchDetector detector(microphone.sampleRate());
    const auto started = Steady::now();
    std::vector<float> frames;
    std::vector<bool> named(melody.notes.size(), false);
    for (auto tick = started; tick < started + std::chrono::milliseconds(int(notes * kNoteMs));) {
      tick += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(tick);
      frames.clear();
      microphone.read(frames);
      detector.feed(frames.data(), frames.size());
      const double nowMs = std::chrono::duration<double, std::milli>(Steady::now() - started).count();
      const auto i = static_cast<std::size_t>(nowMs / kNoteMs);
      if (i >= named.size() || named[i]) continue;
      const rt::PitchReading& r = detector.latest();
      if (r.voiced && r.midiNote == melody.notes[i]) {
        named[i] = true;
        if (i > 0) latencies.push_back(nowMs - i * kNoteMs);
      }
    }
    missed += static_cast<int>(std::count(named.begin() + 1, named.end(), false));
    microphone.close();
  }
  std::remove(raw.c_str());
  report(state, latencies, missed);
}
BENCHMARK(BM_SdlCaptureToReading)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
