// The pitch detector's figures, through the real detector, with aubio's yinfft beside it on the
// same sounds (aubio is linked into this benchmark only):
//  - Sung vowels from the voice synthesiser (tools/sing): every semitone E2 .. C6, five vowels,
//    0.6 s each, at 48 kHz; sets: clean (a slow drift and a little breath), vibrato (+-50 cents
//    at 5 .. 6 Hz), the vibrato set under white noise at 10 dB SNR, and the vibrato set with a
//    plucked major triad an octave below bleeding in at -8 dB. The readings from 80 ms to
//    520 ms of each note are judged against the synthesiser's true pitch at the reading's time:
//    gross = more than 50 cents off or unvoiced; gross_folded also forgives whole octaves;
//    median and p95 of the error in cents (unvoiced readings count as gross errors).
//  - Unvoiced: white and dull noise at several levels; voiced_pct is how many readings say
//    there is a pitch (none should).
//  - The cost: cpu_pct is the detector's time over the sound's length, on one core.
//  - Delay: half a window plus a hop, in milliseconds (the median places its reading two hops
//    further back; readings carry that time).
//  - Targets of the demo practice audios (server/demo_notes.json, written by
//    tools/make-demo-content): each MP3 goes through the real stream scan on a virtual device;
//    frames_right_pct is the share of readings in the middle 60 % of each sung note on the
//    note's semitone, notes_found_pct the share of notes that a note target covers at its
//    middle with the right note, extra_segments the targets that match no sung note (the
//    reference chords).
#include <aubio/aubio.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "runtime/audio/note_targets.h"
#include "runtime/audio/pitch_detector.h"
#include "runtime/headless/virtual_audio_device.h"
#include "runtime/libs/mpg123_vorbis_codecs.h"
#include "tonvika_settings.h"
#include "tools/sing/voice_synth.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr int kLowest = 40;   // E2
constexpr int kHighest = 84;  // C6
constexpr double kNoteSeconds = 0.6;
constexpr double kJudgedFromMs = 80;
constexpr double kJudgedToMs = 520;
constexpr std::size_t kBlock = 256;  // what a capture device hands over at a time

enum class Set { Clean, Vibrato, Noise10dB, Bleed8dB };

struct Take {
  std::vector<float> samples;
  std::vector<float> pitchHz;
};

std::vector<Take> makeTakes(Set set) {
  std::vector<Take> takes;
  for (int midi = kLowest; midi <= kHighest; ++midi) {
    for (const voice::Vowel vowel : voice::kVowels) {
      voice::Voice v;
      v.rate = kRate;
      v.midiNote = midi;
      v.vowel = vowel;
      v.seconds = kNoteSeconds;
      v.driftCents = 8;
      v.breath = 0.3;
      v.seed = static_cast<std::uint32_t>(midi * 7 + static_cast<int>(vowel));
      if (set != Set::Clean) {
        v.vibratoCents = 50;
        v.vibratoHz = 5 + (midi % 5) * 0.25;
      }
      voice::Sung sung = voice::sing(v);
      if (set == Set::Noise10dB) voice::addWhiteNoise(sung.samples, 10, v.seed + 99);
      if (set == Set::Bleed8dB) {
        voice::mixIn(sung.samples, voice::pluckedTriad(kRate, midi - 12, kNoteSeconds, v.seed + 5),
                     -8);
      }
      takes.push_back({std::move(sung.samples), std::move(sung.pitchHz)});
    }
  }
  return takes;
}

const std::vector<Take>& takesOf(Set set) {
  static std::map<Set, std::vector<Take>> made;
  auto it = made.find(set);
  if (it == made.end()) it = made.emplace(set, makeTakes(set)).first;
  return it->second;
}

// A reading: where it lies and what it heard (0 Hz: unvoiced).
struct Heard {
  double timeMs;
  double hz;
};

struct Score {
  std::vector<double> errors;  // absolute cents; unvoiced counts as a very large error
  int gross = 0;
  int grossFolded = 0;
  double seconds = 0;  // of detector time
  double soundSeconds = 0;

  void judge(const Take& take, const std::vector<Heard>& heard) {
    for (const Heard& h : heard) {
      if (h.timeMs < kJudgedFromMs || h.timeMs > kJudgedToMs) continue;
      if (h.hz <= 0) {
        errors.push_back(1e4);
        ++gross;
        ++grossFolded;
        continue;
      }
      const auto at = std::min(take.pitchHz.size() - 1,
                               static_cast<std::size_t>(h.timeMs * kRate / 1000));
      const double cents = 1200 * std::log2(h.hz / take.pitchHz[at]);
      errors.push_back(std::abs(cents));
      if (std::abs(cents) > 50) ++gross;
      if (std::abs(cents - 1200 * std::round(cents / 1200)) > 50) ++grossFolded;
    }
    soundSeconds += static_cast<double>(take.samples.size()) / kRate;
  }

  void report(benchmark::State& state) {
    std::sort(errors.begin(), errors.end());
    const double n = static_cast<double>(errors.size());
    state.counters["gross_pct"] = 100.0 * gross / n;
    state.counters["gross_folded_pct"] = 100.0 * grossFolded / n;
    state.counters["median_cents"] = errors[errors.size() / 2];
    state.counters["p95_cents"] = errors[errors.size() * 95 / 100];
    state.counters["cpu_pct"] = 100.0 * seconds / soundSeconds;
    state.counters["readings"] = n;
  }
};

// Our detector, fed as a capture device feeds it.
class Ours {
 public:
  explicit Ours(int rate) : detector_(rate) {}
  double delayMs() const { return detector_.delayMs(); }

  std::vector<Heard> listen(const std::vector<float>& samples, double& seconds) {
    detector_.reset();
    std::vector<Heard> heard;
    heard.reserve(samples.size() / detector_.hopFrames() + 1);
    const Clock::time_point start = Clock::now();
    for (std::size_t at = 0; at < samples.size(); at += kBlock) {
      detector_.feed(samples.data() + at, std::min(kBlock, samples.size() - at),
                     [&](const rt::PitchReading& r) {
                       heard.push_back({r.timeMs, r.voiced ? r.frequencyHz : 0});
                     });
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    return heard;
  }

 private:
  rt::PitchDetector detector_;
};

// aubio's yinfft with the same window and hop; a reading lies at the centre of its window.
class Aubio {
 public:
  static constexpr unsigned kWindow = 2048;
  static constexpr unsigned kHop = 240;

  std::vector<Heard> listen(const std::vector<float>& samples, double& seconds) {
    const std::unique_ptr<aubio_pitch_t, void (*)(aubio_pitch_t*)> pitch(
        new_aubio_pitch("yinfft", kWindow, kHop, kRate), &del_aubio_pitch);
    aubio_pitch_set_unit(pitch.get(), "Hz");
    aubio_pitch_set_silence(pitch.get(), -60);
    const std::unique_ptr<fvec_t, void (*)(fvec_t*)> in(new_fvec(kHop), &del_fvec);
    const std::unique_ptr<fvec_t, void (*)(fvec_t*)> out(new_fvec(1), &del_fvec);
    std::vector<Heard> heard;
    const Clock::time_point start = Clock::now();
    for (std::size_t at = 0; at + kHop <= samples.size(); at += kHop) {
      std::copy_n(samples.data() + at, kHop, in->data);
      aubio_pitch_do(pitch.get(), in.get(), out.get());
      const double centreMs = (static_cast<double>(at + kHop) - kWindow / 2.0) * 1000 / kRate;
      heard.push_back({centreMs, out->data[0] > 0 ? out->data[0] : 0});
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    return heard;
  }
};

template <class Detector>
void judgeSet(benchmark::State& state, Set set, Detector& detector) {
  const std::vector<Take>& takes = takesOf(set);
  Score score;
  for (auto _ : state) {
    score = Score{};
    for (const Take& take : takes) score.judge(take, detector.listen(take.samples, score.seconds));
  }
  score.report(state);
}

void BM_Ours(benchmark::State& state) {
  Ours ours(kRate);
  judgeSet(state, static_cast<Set>(state.range(0)), ours);
  state.counters["delay_ms"] = ours.delayMs();
}

void BM_AubioYinfft(benchmark::State& state) {
  Aubio aubio;
  judgeSet(state, static_cast<Set>(state.range(0)), aubio);
  state.counters["delay_ms"] = (Aubio::kWindow / 2.0 + Aubio::kHop) * 1000 / kRate;
}

void setNames(benchmark::internal::Benchmark* b) {
  b->ArgNames({"set"});
  for (const Set set : {Set::Clean, Set::Vibrato, Set::Noise10dB, Set::Bleed8dB}) {
    b->Arg(static_cast<int>(set));
  }
  b->Iterations(1)->Unit(benchmark::kMillisecond);
}
// set: 0 clean, 1 vibrato, 2 white noise at 10 dB SNR, 3 triad bleeding in at -8 dB.
BENCHMARK(BM_Ours)->Apply(setNames);
BENCHMARK(BM_AubioYinfft)->Apply(setNames);

std::vector<std::vector<float>> noises() {
  std::vector<std::vector<float>> out;
  std::mt19937 bits(11);
  for (const double level : {0.003, 0.01, 0.03, 0.1, 0.3}) {
    for (const bool dull : {false, true}) {
      std::normal_distribution<float> normal(0.0f, static_cast<float>(level));
      std::vector<float> noise(kRate);
      float low = 0;
      for (float& s : noise) {
        low += 0.1f * (normal(bits) - low);  // breath is dull: mostly low hiss
        s = dull ? 3 * low : normal(bits);
      }
      out.push_back(std::move(noise));
    }
  }
  return out;
}

template <class Detector>
void countVoiced(benchmark::State& state, Detector& detector) {
  const auto sounds = noises();
  double voiced = 0, total = 0, seconds = 0;
  for (auto _ : state) {
    for (const auto& sound : sounds) {
      for (const Heard& h : detector.listen(sound, seconds)) {
        voiced += h.hz > 0;
        ++total;
      }
    }
  }
  state.counters["voiced_pct"] = 100 * voiced / total;
}

void BM_OursOnNoise(benchmark::State& state) {
  Ours ours(kRate);
  countVoiced(state, ours);
}
void BM_AubioYinfftOnNoise(benchmark::State& state) {
  Aubio aubio;
  countVoiced(state, aubio);
}
BENCHMARK(BM_OursOnNoise)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AubioYinfftOnNoise)->Iterations(1)->Unit(benchmark::kMillisecond);

// One second of a sung vowel with vibrato, fed in capture-sized blocks, again and again: the
// detector's share of one core in real time.
void BM_OursRealTime(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  voice::Voice v;
  v.rate = rate;
  v.midiNote = 62;
  v.seconds = 1;
  v.vibratoCents = 50;
  const std::vector<float> samples = voice::sing(v).samples;
  rt::PitchDetector detector(rate);
  double voiced = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < samples.size(); at += kBlock) {
      detector.feed(samples.data() + at, std::min(kBlock, samples.size() - at));
      voiced += detector.latest().voiced;
    }
  }
  // Each iteration is a second of sound: its time in hundredths of a second is the share.
  state.counters["cpu_pct_of_core"] = benchmark::Counter(
      0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  benchmark::DoNotOptimize(voiced);
}
BENCHMARK(BM_OursRealTime)->ArgName("rate")->Arg(48000)->Arg(44100)->Unit(benchmark::kMicrosecond);

std::string projectFile(const std::string& relative) {
  std::ifstream in(std::string(tonvika::settings::assetDir) + "/../" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's note targets through the real stream scan.
std::vector<rt::NoteSegment> streamTargets(const std::string& mp3) {
  rt::headless::VirtualAudio audio = rt::headless::makeVirtualAudio();
  const std::unique_ptr<rt::AudioStream> stream = audio.engine->openStream();
  stream->feed(mp3);
  stream->finishFeeding();
  while (!stream->complete() && !stream->failed()) audio.engine->pump();
  return stream->noteTargets();
}

// The detector's readings over the decoded file.
std::vector<rt::PitchReading> readingsOf(const std::string& mp3) {
  const rt::libs::Mpg123VorbisCodecs codecs;
  const std::unique_ptr<rt::StreamDecoder> decoder = codecs.newStreamDecoder();
  std::vector<std::int16_t> pcm;
  decoder->decode(mp3, pcm);
  decoder->finish();
  const int channels = std::max(1, decoder->channels());
  std::vector<float> mono(pcm.size() / static_cast<std::size_t>(channels));
  for (std::size_t f = 0; f < mono.size(); ++f) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) sum += pcm[f * channels + c];
    mono[f] = sum / (32768.0f * static_cast<float>(channels));
  }
  rt::PitchDetector detector(decoder->rate());
  std::vector<rt::PitchReading> readings;
  detector.feed(mono.data(), mono.size(),
                [&](const rt::PitchReading& r) { readings.push_back(r); });
  return readings;
}

void BM_DemoTargets(benchmark::State& state) {
  const nlohmann::json notes = nlohmann::json::parse(projectFile("server/demo_notes.json"));
  double frames = 0, framesRight = 0, found = 0, sung = 0, extra = 0, files = 0;
  for (auto _ : state) {
    for (const auto& [file, fileNotes] : notes.items()) {
      const std::string mp3 = projectFile("server/content/" + file);
      const auto targets = streamTargets(mp3);
      const auto readings = readingsOf(mp3);
      ++files;
      std::vector<bool> matched(targets.size(), false);
      for (const auto& note : fileNotes) {
        const int midi = note["midi"];
        const double startMs = note["start"].get<double>() * 1000;
        const double endMs = note["end"].get<double>() * 1000;
        const double margin = (endMs - startMs) * 0.2;
        for (const rt::PitchReading& r : readings) {
          if (r.timeMs < startMs + margin || r.timeMs > endMs - margin) continue;
          ++frames;
          framesRight += r.voiced && r.midiNote == midi;
        }
        ++sung;
        const double middle = (startMs + endMs) / 2;
        bool hit = false;
        for (std::size_t i = 0; i < targets.size() && !hit; ++i) {
          hit = targets[i].midiNote == midi && middle >= targets[i].startMs &&
                middle <= targets[i].endMs;
          matched[i] = matched[i] || hit;
        }
        found += hit;
        if (!hit) std::fprintf(stderr, "no target for %s: %d at %.0f ms\n", file.c_str(), midi, middle);
      }
      extra += static_cast<double>(std::count(matched.begin(), matched.end(), false));
    }
  }
  state.counters["files"] = files;
  state.counters["notes"] = sung;
  state.counters["frames_right_pct"] = 100 * framesRight / frames;
  state.counters["notes_found_pct"] = 100 * found / sung;
  state.counters["extra_segments"] = extra;
}
BENCHMARK(BM_DemoTargets)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
