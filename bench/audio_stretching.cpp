// Key and tempo: Rubber Band through the app's stretcher and engine, with SoundTouch beside it
// on the same figures (SoundTouch is linked into this benchmark only, never into the app).
//  - cpu_percent: one stretched stream, of one core (the pump's work per second of sound);
//  - x_realtime: the mixer with 60 piano voices and one stretched stream, its pumps beside it;
//  - between_harmonics_db: energy between the harmonics of a steady sung vowel, against it;
//  - pitch_error_cents: a steady vowel's pitch against its moved truth;
//  - vibrato_p95_cents: the pitch track of a vibrato vowel against the time-scaled truth;
//  - change_ms: from the touch to the first changed frame at the output;
//  - loop_frames_off, seam_step_over: a loop over 100 turns against the source's span;
//  - bar_error_ms: the bar's time against the audio's own time, at every tempo (clicks).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <kiss_fftr.h>
#include <soundtouch/SoundTouch.h>

#include "runtime/audio/pitch_detector.h"
#include "runtime/audio/time_stretcher.h"
#include "runtime/headless/virtual_audio_device.h"
#include "runtime/libs/mpg123_vorbis_codecs.h"

#include "tests/support/click_marks.h"

#include "bench/support/event_thread_beside.h"
#include "tonvika_settings.h"
#include "tools/sing/voice_synth.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 256;
constexpr double kPi = 3.14159265358979323846;

// The source tree, from the build's asset folder in it.
std::string sourceDir() { return std::string(tonvika::settings::assetDir) + "/.."; }
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::string demoMp3() {
  return readFile(sourceDir() +
                  "/server/content/mobile/listas/videos/audios/aquecimento_nota_longa_u.mp3");
}
std::string twoTones() { return readFile(sourceDir() + "/tests/fixtures/audio/two_tones.mp3"); }

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// ---- the two stretchers on mono float sound -----------------------------------------------

enum class Peer { RubberBand, SoundTouch };
const char* nameOf(Peer p) { return p == Peer::RubberBand ? "rubberband" : "soundtouch"; }

std::vector<float> stretch(Peer peer, const std::vector<float>& in, int rate, int semitones,
                           double tempo) {
  constexpr std::size_t kBlock = 1024;
  std::vector<float> out;
  if (peer == Peer::RubberBand) {
    rt::TimeStretcher stretcher(rate, 1, semitones, tempo);
    const std::vector<std::int16_t> pad(static_cast<std::size_t>(stretcher.startPad()), 0);
    stretcher.push(pad.data(), stretcher.startPad());
    std::vector<std::int16_t> pcm, got;
    for (std::size_t at = 0; at < in.size(); at += kBlock) {
      pcm.clear();
      for (std::size_t i = at; i < std::min(in.size(), at + kBlock); ++i)
        pcm.push_back(
            static_cast<std::int16_t>(std::lround(std::clamp(in[i], -1.0f, 1.0f) * 32767)));
      stretcher.push(pcm.data(), static_cast<std::int64_t>(pcm.size()));
      got.clear();
      stretcher.pull(1 << 20, got);
      for (const auto s : got) out.push_back(s / 32768.0f);
    }
    stretcher.finish();
    got.clear();
    while (stretcher.pull(1 << 20, got) > 0) {
    }
    for (const auto s : got) out.push_back(s / 32768.0f);
    return out;
  }
  soundtouch::SoundTouch st;
  st.setSampleRate(static_cast<unsigned>(rate));
  st.setChannels(1);
  st.setTempo(tempo);
  st.setPitchSemiTones(semitones);
  std::vector<float> got(8192);
  const auto drain = [&] {
    for (unsigned n; (n = st.receiveSamples(got.data(), static_cast<unsigned>(got.size()))) > 0;)
      out.insert(out.end(), got.begin(), got.begin() + n);
  };
  for (std::size_t at = 0; at < in.size(); at += kBlock) {
    st.putSamples(in.data() + at, static_cast<unsigned>(std::min(kBlock, in.size() - at)));
    drain();
  }
  st.flush();
  drain();
  return out;
}

// ---- measures -------------------------------------------------------------------------------

std::vector<double> pitchTrack(const std::vector<float>& mono, int rate,
                               std::vector<double>* timesMs) {
  rt::PitchDetector detector(rate);
  std::vector<double> hz;
  detector.feed(mono.data(), mono.size(), [&](const rt::PitchReading& r) {
    hz.push_back(r.voiced ? r.frequencyHz : 0);
    if (timesMs) timesMs->push_back(r.timeMs);
  });
  return hz;
}

double centsOff(double hz, double truth) { return 1200 * std::log2(hz / truth); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

// Energy more than a quarter of f0 away from every harmonic, against the energy near them,
// up to 4 kHz, over a Hann window of the middle of the sound.
double betweenHarmonicsDb(const std::vector<float>& mono, int rate, double f0) {
  constexpr int kN = 16384;
  const std::size_t from = mono.size() / 2 - kN / 2;
  kiss_fftr_cfg cfg = kiss_fftr_alloc(kN, 0, nullptr, nullptr);
  std::vector<float> x(kN);
  for (int i = 0; i < kN; ++i)
    x[i] = mono[from + i] * static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * i / (kN - 1)));
  std::vector<kiss_fft_cpx> spectrum(kN / 2 + 1);
  kiss_fftr(cfg, x.data(), spectrum.data());
  kiss_fftr_free(cfg);
  double near = 0, between = 0;
  for (int k = 1; k <= kN / 2; ++k) {
    const double hz = static_cast<double>(k) * rate / kN;
    if (hz < f0 / 2 || hz > 4000) continue;
    const double power = spectrum[k].r * spectrum[k].r + spectrum[k].i * spectrum[k].i;
    const double harmonic = std::round(hz / f0);
    (std::fabs(hz - harmonic * f0) < f0 / 4 ? near : between) += power;
  }
  return 10 * std::log10(between / near);
}

voice::Sung vowel(double vibratoCents, double seconds) {
  voice::Voice v;
  v.rate = kRate;
  v.midiNote = 57;  // A3, a sung vowel in the middle of the range
  v.seconds = seconds;
  v.vowel = voice::Vowel::A;
  v.vibratoCents = vibratoCents;
  v.vibratoHz = 5.5;
  return voice::sing(v);
}

// The p95 of |cents| of the stretched track against the truth at the stream time it plays
// (output time x tempo), at the best of a few small lags, so that both peers are aligned alike.
double vibratoP95(Peer peer, double tempo) {
  const voice::Sung sung = vowel(50, 4);
  const std::vector<float> out = stretch(peer, sung.samples, kRate, 0, tempo);
  std::vector<double> times;
  const std::vector<double> hz = pitchTrack(out, kRate, &times);
  double best = 1e9;
  for (double lagMs = -60; lagMs <= 60; lagMs += 2.5) {
    std::vector<double> off;
    for (std::size_t i = 0; i < hz.size(); ++i) {
      const double sourceMs = (times[i] + lagMs) * tempo;
      const auto at = static_cast<std::size_t>(sourceMs * kRate / 1000);
      if (hz[i] <= 0 || sourceMs < 300 || at + kRate / 5 >= sung.pitchHz.size()) continue;
      off.push_back(std::fabs(centsOff(hz[i], sung.pitchHz[at])));
    }
    best = std::min(best, percentile(off, 0.95));
  }
  return best;
}

double steadyPitchError(Peer peer, int semitones, double tempo) {
  const voice::Sung sung = vowel(0, 3);
  const std::vector<float> out = stretch(peer, sung.samples, kRate, semitones, tempo);
  std::vector<double> hz = pitchTrack(out, kRate, nullptr);
  hz.erase(hz.begin(), hz.begin() + static_cast<long>(hz.size() / 5));  // past the start
  hz.erase(std::remove(hz.begin(), hz.end(), 0.0), hz.end());
  return std::fabs(
      centsOff(percentile(hz, 0.5), sung.pitchHz[kRate] * std::pow(2.0, semitones / 12.0)));
}

// ---- the figures ------------------------------------------------------------------------------

struct Shape {
  int semitones;
  double tempo;
};
const Shape kShapes[] = {{0, 0.75}, {-3, 1.0}};

// The peer alone on the demo MP3's sound, decoded by the app's decoder.
void BM_StretcherCpu(benchmark::State& state) {
  const Peer peer = static_cast<Peer>(state.range(0));
  const Shape shape = kShapes[state.range(1)];
  rt::libs::Mpg123VorbisCodecs codecs;
  auto scan = codecs.newStreamDecoder();
  std::vector<std::int16_t> pcm;
  scan->decode(demoMp3(), pcm);
  scan->finish();
  const int channels = scan->channels();
  std::vector<float> mono;
  for (std::size_t i = 0; i < pcm.size(); i += channels) mono.push_back(pcm[i] / 32768.0f);
  double cpu = 0;
  for (auto _ : state) {
    const double start = threadCpuSeconds();
    benchmark::DoNotOptimize(
        stretch(peer, mono, scan->rate(), shape.semitones, shape.tempo).data());
    cpu += threadCpuSeconds() - start;
  }
  const double soundSeconds = static_cast<double>(mono.size()) / scan->rate() / shape.tempo;
  state.SetLabel(std::string(nameOf(peer)) + (shape.tempo != 1 ? " 75 %" : " -3 semitones"));
  state.counters["cpu_percent"] = 100 * cpu / state.iterations() / soundSeconds;
}
BENCHMARK(BM_StretcherCpu)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// Rubber Band in the app's engine: the pump's processor time per second of stretched sound,
// against the same stream played plain.
void BM_EngineStretchedStream(benchmark::State& state) {
  const Shape shape = state.range(0) < 2 ? kShapes[state.range(0)] : Shape{0, 1};
  double cpu = 0, seconds = 0;
  for (auto _ : state) {
    auto audio = rt::headless::makeVirtualAudio(kRate, kBuffer);
    auto stream = audio.engine->openStream();
    stream->feed(demoMp3());
    stream->finishFeeding();
    while (!stream->complete() && !stream->failed()) audio.engine->pump();
    rt::PlaybackShape s;
    s.semitones = shape.semitones;
    s.tempo = shape.tempo;
    const double start = threadCpuSeconds();
    const int channel = stream->play(0, 1, s);
    cpu += threadCpuSeconds() - start;
    for (int i = 0; !stream->channelEnded(channel); ++i) {
      audio.device->pull();
      if (i % 3 == 2) {
        const double t = threadCpuSeconds();
        audio.engine->pump();
        cpu += threadCpuSeconds() - t;
      }
      seconds += static_cast<double>(kBuffer) / kRate;
    }
  }
  state.SetLabel(state.range(0) == 0 ? "75 %" : state.range(0) == 1 ? "-3 semitones" : "plain");
  state.counters["cpu_percent"] = 100 * cpu / seconds;
}
BENCHMARK(BM_EngineStretchedStream)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string keyId(int index) {
  static const char* const names[] = {"C",  "CS", "D",  "DS", "E",  "F",
                                      "FS", "G",  "GS", "A",  "AS", "B"};
  const std::string n = names[index % 12];
  return n.substr(0, 1) + std::to_string(index / 12 + 1) + n.substr(1);
}

// The mixer's render on its own thread, with the pumps, where the stretching is, on an event
// thread beside it, as in the app (bench_audio_mixing's BM_Mix rows with pumps 0 are timed
// alike). One iteration is one turn of the main loop: three buffers.
void BM_MixSixtyVoicesAndAStretchedStream(benchmark::State& state) {
  constexpr int kBuffersPerTurn = 3;
  auto audio = rt::headless::makeVirtualAudio(kRate, kBuffer);
  rt::AudioEngine& engine = *audio.engine;
  std::vector<rt::SampleId> keys;
  for (int i = 0; i < 60; ++i) {
    keys.push_back(engine.loadSample(
        keyId(i), std::string(tonvika::settings::assetDir) + "/sounds/piano/" + keyId(i) + ".ogg"));
  }
  auto stream = engine.openStream();
  stream->feed(demoMp3());
  stream->finishFeeding();
  while (!stream->complete() && !stream->failed()) engine.pump();
  rt::PlaybackShape shape;  // argument 1: stretched; 0: the same stream played plain
  if (state.range(0) != 0) shape.tempo = 0.75;
  const auto restart = [&] {
    engine.stopAll();
    for (const rt::SampleId k : keys) engine.playSample(k, 0.5);
    stream->play(1000, 1, shape);
  };
  restart();
  long buffers = 0;
  double timed = 0;
  {
    bench_audio::EventThreadBeside eventThread([&](long pulled) {
      engine.pump();
      if (pulled % (2 * kRate / kBuffer) == 0) restart();  // a multiple of the turn's buffers
    });
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kBuffersPerTurn; ++i)
        benchmark::DoNotOptimize(audio.device->pull().data());
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      buffers += kBuffersPerTurn;
      eventThread.handOver(buffers);
      state.SetIterationTime(seconds);
      timed += seconds;
    }
  }
  state.counters["x_realtime"] = static_cast<double>(buffers) * kBuffer / kRate / timed;
  state.counters["x_realtime_goal"] = 1500;
  state.counters["voices"] = static_cast<double>(engine.sounding().voices.size());
  state.counters["channels"] = static_cast<double>(engine.sounding().channels.size());
}
BENCHMARK(BM_MixSixtyVoicesAndAStretchedStream)->Arg(1)->Arg(0)->UseManualTime();

void BM_Quality(benchmark::State& state) {
  const Peer peer = static_cast<Peer>(state.range(0));
  for (auto _ : state) {
    const voice::Sung steady = vowel(0, 3);
    const double f0 = steady.pitchHz[kRate];
    const double source = betweenHarmonicsDb(steady.samples, kRate, f0);
    const auto at75 = stretch(peer, steady.samples, kRate, 0, 0.75);
    const auto down3 = stretch(peer, steady.samples, kRate, -3, 1);
    state.counters["between_harmonics_db_source"] = source;
    state.counters["between_harmonics_db_75"] = betweenHarmonicsDb(at75, kRate, f0);
    state.counters["between_harmonics_db_-3"] =
        betweenHarmonicsDb(down3, kRate, f0 * std::pow(2.0, -3 / 12.0));
    state.counters["pitch_error_cents_75"] = steadyPitchError(peer, 0, 0.75);
    state.counters["pitch_error_cents_-3"] = steadyPitchError(peer, -3, 1);
    state.counters["vibrato_p95_cents_75"] = vibratoP95(peer, 0.75);
    state.counters["vibrato_p95_cents_50"] = vibratoP95(peer, 0.5);
  }
  state.SetLabel(nameOf(peer));
}
BENCHMARK(BM_Quality)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond);

// A key change while the stream plays: the new channel is made and filled in the touch's own
// turn of the event loop (play()), and sounds from the next buffer the device asks for. The
// figure is play()'s wall time plus one device buffer (the desktop asks for 256 frames).
void BM_ChangeToFirstChangedFrame(benchmark::State& state) {
  auto audio = rt::headless::makeVirtualAudio(kRate, kBuffer);
  auto stream = audio.engine->openStream();
  stream->feed(demoMp3());
  stream->finishFeeding();
  while (!stream->complete() && !stream->failed()) audio.engine->pump();
  int channel = stream->play(1000, 1);
  double worst = 0, firstFrameMs = 0;
  int key = 0;
  for (auto _ : state) {
    for (int i = 0; i < 30; ++i) audio.device->pull();
    audio.engine->pump();
    rt::PlaybackShape shape;
    shape.semitones = key = key == -3 ? 2 : -3;
    const auto touch = std::chrono::steady_clock::now();
    const double at = stream->channelPositionMs(channel);
    stream->stopChannel(channel);
    channel = stream->play(at, 1, shape);
    const double callMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - touch).count();
    // the first frame of the new channel's sound in the output
    int frames = 0;
    for (int b = 0; b < 40; ++b) {
      const std::vector<float>& out = audio.device->pull();
      const auto sounding = std::find_if(out.begin(), out.end(), [](float s) { return s != 0; });
      if (stream->channelPositionMs(channel) > at) {
        frames += static_cast<int>(sounding - out.begin()) / 2;
        break;
      }
      frames += kBuffer;
    }
    firstFrameMs = std::max(firstFrameMs, frames * 1000.0 / kRate);
    worst = std::max(worst, callMs + kBuffer * 1000.0 / kRate + frames * 1000.0 / kRate);
  }
  state.counters["change_ms"] = worst;
  state.counters["frames_before_new_ms"] = firstFrameMs;
}
BENCHMARK(BM_ChangeToFirstChangedFrame)->Iterations(50)->Unit(benchmark::kMillisecond);

// At the file's own rate the mixer plays the window frame for frame: the output is the source's
// span, turn after turn, outside the seams' crossfades.
void BM_LoopOverAHundredTurns(benchmark::State& state) {
  constexpr int kFileRate = 44100;
  rt::libs::Mpg123VorbisCodecs codecs;
  auto scan = codecs.newStreamDecoder();
  std::vector<std::int16_t> pcm;
  scan->decode(twoTones(), pcm);
  scan->finish();
  const int channels = scan->channels();
  long framesOff = 0, framesTotal = 0;
  double stepOver = 0;
  for (auto _ : state) {
    auto audio = rt::headless::makeVirtualAudio(kFileRate, kBuffer);
    auto stream = audio.engine->openStream();
    stream->feed(twoTones());
    stream->finishFeeding();
    while (!stream->complete() && !stream->failed()) audio.engine->pump();
    rt::PlaybackShape shape;
    shape.loopFromMs = 1800;
    shape.loopToMs = 2300;
    const std::int64_t from = 1800 * kFileRate / 1000, to = 2300 * kFileRate / 1000;
    const std::int64_t seam = std::llround(rt::PlaybackShape::kSeamMs * kFileRate / 1000);
    stream->play(1800, 1, shape);
    std::vector<float> out;
    const std::int64_t span = to - from;
    while (static_cast<std::int64_t>(out.size()) / 2 < 101 * span) {
      const std::vector<float>& b = audio.device->pull();
      out.insert(out.end(), b.begin(), b.end());
      audio.engine->pump();
    }
    const float sourceStep = [&] {
      float s = 0;
      for (std::int64_t i = from - seam; i < to; ++i)
        s = std::max(s, static_cast<float>(std::abs(pcm[i * channels] - pcm[(i - 1) * channels])) /
                            32768.0f);
      return s;
    }();
    for (int turn = 0; turn < 100; ++turn) {
      for (std::int64_t i = 0; i < span; ++i) {
        const std::int64_t o = turn * span + i;
        const bool inSeam = i >= span - seam || (turn == 0 && i < 240);  // and the first fade-in
        if (!inSeam) {
          ++framesTotal;
          if (out[2 * o] != pcm[(from + i) * channels] / 32768.0f) ++framesOff;
        } else if (o > 0) {
          stepOver = std::max(
              stepOver, static_cast<double>(std::fabs(out[2 * o] - out[2 * o - 2]) - sourceStep));
        }
      }
    }
  }
  state.counters["loop_frames_checked"] = static_cast<double>(framesTotal);
  state.counters["loop_frames_off"] = static_cast<double>(framesOff);
  // above the largest step of the source itself (0 or less: the seam steps no more than it)
  state.counters["seam_step_over"] = stepOver;
}
BENCHMARK(BM_LoopOverAHundredTurns)->Iterations(1)->Unit(benchmark::kMillisecond);

// The bar's time against the audio's own at every tempo, on two marks of the audio's time
// (argument 0, the figure: the clicks of clicks.mp3, where the bar stands while each click
// sounds; argument 1, beside it: the frame where two_tones.mp3's louder tone passes 0.45, the
// tone starting at exactly 2 s). The stretcher fades one steady tone into the next over its
// window, later or sooner as the change falls between its hops, so the tone's start says
// more about that fade than about the bar; it keeps a click sharp.
void BM_BarTimeAtEveryTempo(benchmark::State& state) {
  const bool clicks = state.range(0) == 0;
  const std::string mp3 =
      clicks ? readFile(sourceDir() + "/tests/fixtures/audio/clicks.mp3") : twoTones();
  double worst = 0;
  for (auto _ : state) {
    for (int percent = 50; percent <= 125; percent += 5) {
      auto audio = rt::headless::makeVirtualAudio(kRate, kBuffer);
      auto stream = audio.engine->openStream();
      stream->feed(mp3);
      stream->finishFeeding();
      while (!stream->complete() && !stream->failed()) audio.engine->pump();
      rt::PlaybackShape shape;
      shape.tempo = percent / 100.0;
      const int channel = stream->play(0, 1, shape);
      click_marks::Heard heard;
      double before = stream->channelPositionMs(channel);
      for (int b = 0; b < 2000 && !stream->channelEnded(channel); ++b) {
        const std::vector<float>& out = audio.device->pull();
        audio.engine->pump();
        const double after = stream->channelPositionMs(channel);
        heard.add(out, before, after);
        before = after;
      }
      double error = 0;
      if (clicks) {
        for (int k = 0; k < click_marks::kClicks; ++k) {
          const double e = click_marks::mark(heard, k).errorMs;
          if (std::fabs(e) > std::fabs(error)) error = e;
        }
      } else {
        const auto loud = std::find_if(heard.left.begin(), heard.left.end(),
                                       [](float s) { return std::fabs(s) > 0.45f; });
        if (loud != heard.left.end()) error = heard.barMs[loud - heard.left.begin()] - 2000;
      }
      state.counters["bar_error_ms_at_" + std::to_string(percent)] = error;
      worst = std::max(worst, std::fabs(error));
    }
  }
  state.SetLabel(clicks ? "clicks, the worst of 12" : "the louder tone's start");
  state.counters["bar_error_ms"] = worst;
}
BENCHMARK(BM_BarTimeAtEveryTempo)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
