// Listening, end to end: a sung melody into the microphone, to the readout of the practice
// sheet on the stage.
//  - BM_SungIntoTheVirtualMicrophoneToTheReadout: the headless harness in virtual time, the
//    real app path (the virtual microphone's 256-frame blocks on the clock's pace, read on
//    every display refresh by the sheet's listener, the real pitch detector, the sheet's
//    readout text on the stage). A legato melody of steps of 2 to 7 semitones, 350 ms a note,
//    with vibrato of +-30 cents; latency_* is from a note's onset in the sung sound to the
//    first refresh whose readout names the new note (so it includes the refresh's pace);
//    missed counts notes never named. detector_* is the detector's own share: from the onset
//    to the first reading that names the note, feeding the same melody in 256-frame blocks
//    straight into it. app_cpu_pct is the event thread's time over the sung
//    time (reading, detecting, drawing the sheet's strip into the display tree; no renderer).
//  - BM_SdlCaptureToReading: the real desktop capture path on SDL's disk driver, which captures
//    a raw file on SDL's own capture thread at the device's pace (these machines have no
//    capture device): SdlAudioInput's callback and queue, the event thread reading it every
//    1/60 s of real time and the real detector. The disk driver sleeps whole milliseconds per
//    buffer, so it captures faster than real time (device_pace_pct); latency_* is therefore
//    from when the onset was captured on the driver's own pace (the read that handed it over,
//    less the frames captured after it) to the first read whose reading names the note. It
//    measures the path from SDL's capture thread to a reading, not a microphone's own latency.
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

// Not a whole number of refreshes: the onsets fall at every phase of the display's beat.
constexpr double kNoteMs = 353;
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

// From each onset to the first reading that names the note, in the detector alone.
std::vector<double> detectorLatencies(const Melody& melody) {
  rt::PitchDetector detector(melody.sound.rate);
  std::vector<double> out;
  const double msPerFrame = 1000.0 / melody.sound.rate;
  std::size_t fed = 0;
  std::size_t named = 0;  // notes named so far
  while (fed < melody.sound.frames.size()) {
    const std::size_t block = std::min<std::size_t>(256, melody.sound.frames.size() - fed);
    detector.feed(melody.sound.frames.data() + fed, block);
    fed += block;
    const double nowMs = fed * msPerFrame;
    const auto i = static_cast<std::size_t>(nowMs / kNoteMs);
    if (i < melody.notes.size() && i >= named && detector.latest().voiced &&
        detector.latest().midiNote == melody.notes[i]) {
      if (i > 0) out.push_back(nowMs - i * kNoteMs);
      named = i + 1;
    }
  }
  return out;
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
  const std::vector<double> detector = detectorLatencies(melody);
  state.counters["detector_p50_ms"] = percentile(detector, 0.5);
  state.counters["detector_p99_ms"] = percentile(detector, 0.99);
  state.counters["app_cpu_pct"] =
      100 * appSeconds / (static_cast<double>(state.iterations()) * kNotes * kNoteMs / 1000);
}
BENCHMARK(BM_SungIntoTheVirtualMicrophoneToTheReadout)->Iterations(3)->Unit(benchmark::kMillisecond);

// A read of the microphone on the event thread: when, and how many frames had come by then.
struct Read {
  double atMs;
  std::size_t framesSoFar;
};

// When the device captured frame `k`, on its own pace: in the read that handed it over, the
// frames after it were captured after it, one per frame's time at the pace measured.
double capturedAtMs(const std::vector<Read>& reads, std::size_t k, double framesPerMs) {
  auto read = std::find_if(reads.begin(), reads.end(),
                           [&](const Read& r) { return r.framesSoFar > k; });
  return read->atMs - static_cast<double>(read->framesSoFar - k) / framesPerMs;
}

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
  double pacePct = 0;
  for (auto _ : state) {
    rt::sdl::SdlAudioDevice output;
    rt::sdl::SdlAudioInput microphone(output);
    if (!microphone.open()) {
      state.SkipWithError("SDL's disk driver could not capture");
      return;
    }
    rt::PitchDetector detector(microphone.sampleRate());
    const double framesPerNote = kNoteMs * microphone.sampleRate() / 1000;
    const auto started = Steady::now();
    std::vector<float> frames;
    std::vector<Read> reads;
    std::vector<double> namedAtMs(melody.notes.size(), -1);
    std::size_t total = 0;
    for (auto tick = started; total < melody.sound.frames.size();) {
      tick += std::chrono::microseconds(16667);  // the app reads on every refresh
      std::this_thread::sleep_until(tick);
      frames.clear();
      microphone.read(frames);
      detector.feed(frames.data(), frames.size());
      total += frames.size();
      const double nowMs = std::chrono::duration<double, std::milli>(Steady::now() - started).count();
      reads.push_back({nowMs, total});
      const auto i = static_cast<std::size_t>(static_cast<double>(total) / framesPerNote);
      const rt::PitchReading& r = detector.latest();
      if (i < namedAtMs.size() && namedAtMs[i] < 0 && r.voiced && r.midiNote == melody.notes[i])
        namedAtMs[i] = nowMs;
    }
    const double framesPerMs = static_cast<double>(total) / reads.back().atMs;
    pacePct = 100 * framesPerMs / (microphone.sampleRate() / 1000.0);
    for (std::size_t i = 1; i < namedAtMs.size(); ++i) {
      if (namedAtMs[i] < 0) {
        ++missed;
        continue;
      }
      const auto onset = static_cast<std::size_t>(static_cast<double>(i) * framesPerNote);
      latencies.push_back(namedAtMs[i] - capturedAtMs(reads, onset, framesPerMs));
    }
    microphone.close();
  }
  std::remove(raw.c_str());
  report(state, latencies, missed);
  state.counters["device_pace_pct"] = pacePct;  // the disk driver's pace against real time
}
BENCHMARK(BM_SdlCaptureToReading)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
