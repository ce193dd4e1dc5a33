/*
 * Builds a sung note from a pulse train shaped by resonances, and offers the helpers that add
 * other sounds to it and store the result. sing() turns pitch into a running phase, the phase into
 * glottal flow, and passes the flow's change plus breath noise through a chain of resonators, an
 * envelope and a peak normalisation. pluckedTriad() makes an accompaniment that mixIn() can scale
 * against the voice by RMS, as addWhiteNoise() does with its noise. Randomness comes from a
 * generator seeded by the caller, and samples stay floats until writeWav() clips them to 16 bits.
 */
#include "tools/sing/voice_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace voice {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Formants {
  std::array<double, 4> hz;
  std::array<double, 4> bandwidthHz;
};

// Sung vowels of a mid voice; the fourth formant is the same for all.
Formants formantsOf(Vowel vowel) {
  switch (vowel) {
    case Vowel::A: return {{730, 1090, 2440, 3400}, {80, 90, 120, 200}};
    case Vowel::E: return {{530, 1840, 2480, 3400}, {70, 100, 120, 200}};
    case Vowel::I: return {{270, 2290, 3010, 3500}, {60, 100, 120, 200}};
    case Vowel::O: return {{570, 840, 2410, 3400}, {70, 80, 120, 200}};
    case Vowel::U: return {{300, 870, 2240, 3400}, {60, 80, 120, 200}};
  }
  return formantsOf(Vowel::A);
}

// Uniform and Gaussian numbers made from the generator's bits alone, so that they are the same
// with every standard library.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : bits_(seed) {}
  // The added half keeps the result strictly between 0 and 1, so the logarithm in gaussian() never
  // sees 0.
  double uniform() { return (static_cast<double>(bits_()) + 0.5) / 4294967296.0; }
  double gaussian() {
    return std::sqrt(-2 * std::log(uniform())) * std::cos(2 * kPi * uniform());
  }

 private:
  std::mt19937 bits_;
};

// A two-pole resonance of unit gain at 0 Hz.
class Resonator {
 public:
  Resonator(double hz, double bandwidthHz, int rate) {
    // The bandwidth sets the pole radius: 80 Hz at 44100 gives about 0.9943. A positive bandwidth
    // keeps it below 1, so the ringing dies away.
    const double r = std::exp(-kPi * bandwidthHz / rate);
    b1_ = 2 * r * std::cos(2 * kPi * hz / rate);
    b2_ = -r * r;
    // A steady input x must come out as x, which needs gain_ + b1_ + b2_ to be 1.
    gain_ = 1 - b1_ - b2_;
  }
  double operator()(double x) {
    const double y = gain_ * x + b1_ * y1_ + b2_ * y2_;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b1_ = 0, b2_ = 0, gain_ = 1, y1_ = 0, y2_ = 0;
};

// The glottal flow over one period (phase 0 .. 1): opens over 40 %, closes over 20 %, then
// stays closed.
double glottalFlow(double phase) {
  if (phase < 0.4) return 0.5 * (1 - std::cos(kPi * phase / 0.4));
  // Joins the opening at 1 and reaches 0 at phase 0.6 with its steepest slope, so the flow stops
  // abruptly there; that corner gives the tone its strong overtones.
  if (phase < 0.6) return std::cos(kPi * (phase - 0.4) / 0.4);
  return 0;
}

double envelope(double t, double seconds) {
  // Limiting both ramps to a quarter of the note keeps them from overlapping: 0.1 s gets 0.025 s
  // each instead of 0.04 and 0.06.
  const double attack = std::min(0.04, seconds / 4), release = std::min(0.06, seconds / 4);
  if (t < attack) return 0.5 * (1 - std::cos(kPi * t / attack));
  if (t > seconds - release) return 0.5 * (1 - std::cos(kPi * (seconds - t) / release));
  return 1;
}

void normalisePeak(std::vector<float>& samples, double peak) {
  float most = 0;
  for (const float s : samples) most = std::max(most, std::abs(s));
  // Silence has no peak to scale by and is left as it is.
  if (most <= 0) return;
  for (float& s : samples) s = static_cast<float>(s * peak / most);
}

// Writes the lowest byte first whatever the host's byte order: 0x1234 in two bytes becomes 34 12.
void writeLe(std::FILE* f, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xff), f);
}

}  // namespace

// Depends on the enumerators of Vowel running A, E, I, O, U from 0; vowelFromLetter() searches
// through this mapping as well.
char vowelLetter(Vowel vowel) { return "aeiou"[static_cast<int>(vowel)]; }

// An unknown letter leaves vowel untouched.
bool vowelFromLetter(char letter, Vowel& vowel) {
  for (const Vowel v : kVowels) {
    if (vowelLetter(v) != letter) continue;
    vowel = v;
    return true;
  }
  return false;
}

Sung sing(const Voice& voice) {
  Noise noise(voice.seed);
  const int rate = voice.rate;
  const auto frames = static_cast<std::size_t>(std::max(0.0, voice.seconds) * rate);
  // These phases come from the same generator as the breath, so a draw added or removed here
  // changes all the noise that follows for a given seed.
  const double vibratoPhase = 2 * kPi * noise.uniform();
  const double driftPhase1 = 2 * kPi * noise.uniform(), driftPhase2 = 2 * kPi * noise.uniform();
  const Formants formants = formantsOf(voice.vowel);
  std::vector<Resonator> tract;
  for (std::size_t i = 0; i < formants.hz.size(); ++i) {
    if (formants.hz[i] < rate / 2.0 * 0.9) tract.emplace_back(formants.hz[i], formants.bandwidthHz[i], rate);
  }
  Sung sung;
  sung.samples.resize(frames);
  sung.pitchHz.resize(frames);
  // Note 69 is 440 Hz and twelve steps double it, so 57 gives 220 Hz.
  const double baseHz = 440 * std::exp2((voice.midiNote - 69) / 12);
  double phase = 0, lastFlow = 0;
  for (std::size_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / rate;
    // The drift weights 0.6 and 0.4 add up to 1, so the wander stays within driftCents either way.
    const double cents =
        voice.vibratoCents * std::sin(2 * kPi * voice.vibratoHz * t + vibratoPhase) +
        voice.driftCents * (0.6 * std::sin(2 * kPi * 0.31 * t + driftPhase1) +
                            0.4 * std::sin(2 * kPi * 0.73 * t + driftPhase2));
    const double hz = baseHz * std::exp2(cents / 1200);
    sung.pitchHz[n] = static_cast<float>(hz);
    // Adding up the phase keeps the wave continuous while hz moves; computing it from hz * t would
    // make it jump with every pitch change.
    phase += hz / rate;
    phase -= std::floor(phase);
    const double flow = glottalFlow(phase);
    // The mouth radiates the flow's change; breath leaks mostly while the folds are open.
    double source = (flow - lastFlow) * rate / baseHz;
    lastFlow = flow;
    // Phase 0.6 is where glottalFlow() closes; from there the breath drops to 0.3 of its strength.
    source += voice.breath * noise.gaussian() * (phase < 0.6 ? 1.0 : 0.3);
    // The resonators run in series, each fed with the output of the one before, and keep their
    // state from sample to sample.
    for (Resonator& formant : tract) source = formant(source);
    sung.samples[n] = static_cast<float>(source * envelope(t, voice.seconds));
  }
  // The peak after the resonators depends on vowel and pitch. Half of full scale also leaves room
  // for what is mixed in later.
  normalisePeak(sung.samples, 0.5);
  return sung;
}

std::vector<float> pluckedTriad(int rate, double rootMidi, double seconds, std::uint32_t seed) {
  Noise noise(seed);
  const auto frames = static_cast<std::size_t>(std::max(0.0, seconds) * rate);
  std::vector<float> out(frames, 0.0f);
  // Semitones above the root: the root itself, the major third and the fifth.
  for (const int step : {0, 4, 7}) {
    const double hz = 440 * std::exp2((rootMidi + step - 69) / 12);
    // A string: a burst of noise circulating in a delay line, its highs fading a little on
    // every pass.
    std::vector<double> line(std::max<std::size_t>(2, static_cast<std::size_t>(std::lround(rate / hz))));
    for (double& s : line) s = noise.uniform() * 2 - 1;
    std::size_t at = 0;
    for (std::size_t n = 0; n < frames; ++n) {
      const std::size_t next = (at + 1) % line.size();
      const double s = line[at];
      // Averaging neighbours dulls the highs and 0.996 takes a little level on each pass. The old
      // value is already saved in s for the output.
      line[at] = 0.996 * 0.5 * (line[at] + line[next]);
      at = next;
      out[n] += static_cast<float>(s);
    }
  }
  normalisePeak(out, 0.5);
  return out;
}

double rms(const std::vector<float>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (const float s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

void addWhiteNoise(std::vector<float>& samples, double snrDb, std::uint32_t seed) {
  Noise noise(seed);
  // 20 dB gives a tenth of the signal's RMS. The Gaussian numbers have unit variance, so level is
  // the RMS of the noise.
  const double level = rms(samples) * std::pow(10, -snrDb / 20);
  for (float& s : samples) s = static_cast<float>(s + level * noise.gaussian());
}

// Sets the RMS of other relative to that of samples before mixing: -8 dB makes it about 0.4 times
// as strong. The length of samples never changes; a longer other is cut off, and a silent one is
// skipped to avoid dividing by zero.
void mixIn(std::vector<float>& samples, const std::vector<float>& other, double relativeDb) {
  const double otherRms = rms(other);
  if (otherRms <= 0) return;
  const double gain = rms(samples) * std::pow(10, relativeDb / 20) / otherRms;
  const std::size_t n = std::min(samples.size(), other.size());
  for (std::size_t i = 0; i < n; ++i) samples[i] = static_cast<float>(samples[i] + gain * other[i]);
}

bool writeWav(const std::string& path, const std::vector<float>& samples, int rate) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                             &std::fclose);
  if (!file) return false;
  std::FILE* f = file.get();
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::fputs("RIFF", f);
  // Counts the bytes after this field: 36 of remaining header plus the data, out of a 44-byte
  // header.
  writeLe(f, 36 + dataBytes, 4);
  std::fputs("WAVEfmt ", f);
  writeLe(f, 16, 4);
  writeLe(f, 1, 2);  // PCM
  writeLe(f, 1, 2);  // mono
  writeLe(f, static_cast<std::uint32_t>(rate), 4);
  // Bytes per second, then bytes per frame and bits per sample; all three follow from one 16-bit
  // channel and must change together.
  writeLe(f, static_cast<std::uint32_t>(rate) * 2, 4);
  writeLe(f, 2, 2);
  writeLe(f, 16, 2);
  std::fputs("data", f);
  writeLe(f, dataBytes, 4);
  for (const float s : samples) {
    // Added noise or accompaniment can push a sample past 1, so it is clipped before scaling; the
    // result lies within -32767 and 32767 and fits 16 bits.
    const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767);
    writeLe(f, static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))), 2);
  }
  return std::ferror(f) == 0;
}

}  // namespace voice
