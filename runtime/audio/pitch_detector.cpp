#include "runtime/audio/pitch_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <kiss_fftr.h>

namespace rt {
namespace {

constexpr std::size_t kBaseWindow = 2048;
constexpr int kBaseRate = 48000;
constexpr double kHopSeconds = 0.005;
// Below this level (about -60 dBFS) there is nothing to hear.
constexpr double kSilenceRms = 0.001;
constexpr double kHalfEnergyShare = 0.05;
// How periodic a stretch must be to count as sung: noise, breath and consonants stay below.
constexpr double kVoicedClarity = 0.6;
// A later candidate period wins only when it is clearly more periodic than the first one that
// comes close to the best: the first is the fundamental, the later ones its multiples.
constexpr double kFirstPeakShare = 0.9;
// The octave guard: the first peak is half the period when the signal is clearly more periodic
// at twice its lag, as a vowel whose formant lifts its second harmonic above the first is.
constexpr double kOctaveGain = 1.08;
// A vibrato's peaks are flattened by the window's average; the readings' bend across the
// median puts them back, where the readings are precise enough to show the bend.
constexpr double kBendConfidence = 0.95;
constexpr double kMaxBendCents = 30;
constexpr double kMaxBendGain = 2;
// A note change is heard first in the newest half of the window: its reading stands in for the
// whole window's when it is this periodic, names another note than the whole window does, and
// the hop before heard the same (one odd half-window is not a change).
constexpr double kChangeClarity = 0.8;
constexpr double kChangeCents = 70;
constexpr double kWidestChangeCents = 900;
constexpr double kSameNoteCents = 50;
constexpr int kChangeHopsShown = 1;
// The newest half is looked at only while the whole window is less periodic than this.
constexpr double kSettledClarity = 0.95;
constexpr int kHoldHops = 8;  // 40 ms: a consonant between two notes does not blank the readout
constexpr std::size_t kMaxPeaks = 64;

const char* const kNoteNames[12] = {"Dó",  "Dó#", "Ré",   "Ré#", "Mi",  "Fá",
                                    "Fá#", "Sol", "Sol#", "Lá",  "Lá#", "Si"};

struct FftConfigFree {
  void operator()(kiss_fftr_state* cfg) const { kiss_fftr_free(cfg); }
};
using FftConfig = std::unique_ptr<kiss_fftr_state, FftConfigFree>;

// The window that holds the period of the lowest note several times over at any rate: 2048
// samples at up to 72 kHz, twice that at 96 kHz.
std::size_t windowFor(int rate) {
  std::size_t window = kBaseWindow;
  while (window * kBaseRate / rate < kBaseWindow * 3 / 4) window *= 2;
  return window;
}

// The peak of the parabola through three points, as an offset from the middle one.
double parabolaOffset(double left, double mid, double right) {
  const double bend = left - 2 * mid + right;
  if (bend >= 0) return 0;
  return std::clamp(0.5 * (left - right) / bend, -0.5, 0.5);
}

struct Peak {
  std::size_t lag = 0;
  double value = 0;
};

}  // namespace

// A real FFT of a size that leaves zeros enough after `length` samples for the circular
// correlation to equal the linear one up to `maxLag` + 1, rounded to a size it does fast.
struct PitchDetector::Fft {
  Fft(std::size_t length, std::size_t maxLag)
      : size(static_cast<std::size_t>(
            kiss_fftr_next_fast_size_real(static_cast<int>(length + maxLag + 2)))),
        forward(kiss_fftr_alloc(static_cast<int>(size), 0, nullptr, nullptr)),
        inverse(kiss_fftr_alloc(static_cast<int>(size), 1, nullptr, nullptr)) {}

  std::size_t size;
  FftConfig forward;
  FftConfig inverse;
};

struct PitchDetector::Analysis {
  Analysis(std::size_t window, int rate)
      : minLag(std::max<std::size_t>(2, static_cast<std::size_t>(rate / kHighestHz))),
        maxLag(std::min(window / 2, static_cast<std::size_t>(std::ceil(rate / kLowestHz)))),
        recentMaxLag(std::min(maxLag, window / 4)),
        whole(window, maxLag),
        recent(window / 2, recentMaxLag),
        ring(window, 0.0f),
        ordered(window, 0.0f),
        frame(whole.size, 0.0f),
        spectrum(whole.size / 2 + 1),
        correlation(whole.size, 0.0f),
        energy(window + 1, 0.0),
        clarity(maxLag + 2, 0.0) {}

  std::size_t minLag;
  std::size_t maxLag;
  std::size_t recentMaxLag;  // the newest half of the window holds two periods of these
  Fft whole;
  Fft recent;
  std::vector<float> ring;     // the latest window of samples
  std::vector<float> ordered;  // the same, oldest first
  std::vector<float> frame;    // the stretch analysed, zero-padded
  std::vector<kiss_fft_cpx> spectrum;
  std::vector<float> correlation;
  std::vector<double> energy;   // running sums of the frame's squares
  std::vector<double> clarity;  // the normalised autocorrelation, by lag
  std::array<Peak, kMaxPeaks> peaks{};
};

PitchDetector::PitchDetector(int sampleRate)
    : rate_(std::clamp(sampleRate, kMinRate, kMaxRate)),
      window_(windowFor(rate_)),
      hop_(static_cast<std::size_t>(std::lround(rate_ * kHopSeconds))),
      analysis_(std::make_unique<Analysis>(window_, rate_)),
      pendingInHop_(hop_) {}

PitchDetector::~PitchDetector() = default;
PitchDetector::PitchDetector(PitchDetector&&) noexcept = default;
PitchDetector& PitchDetector::operator=(PitchDetector&&) noexcept = default;

double PitchDetector::delayMs() const {
  return (static_cast<double>(window_) / 2 + static_cast<double>(hop_)) * 1000 / rate_;
}

void PitchDetector::reset() {
  std::fill(analysis_->ring.begin(), analysis_->ring.end(), 0.0f);
  pendingInHop_ = hop_;
  writeAt_ = 0;
  hopsDone_ = 0;
  recent_.fill(Raw{});
  recentNext_ = 0;
  lastWhole_ = Raw{};
  lastRecent_ = Raw{};
  changeHops_ = 0;
  held_ = PitchReading{};
  heldHops_ = 0;
  latest_ = PitchReading{};
}

std::size_t PitchDetector::take(const float* samples, std::size_t count) {
  const std::size_t n = std::min(count, pendingInHop_);
  std::vector<float>& ring = analysis_->ring;
  for (std::size_t i = 0; i < n; ++i) {
    const float s = samples[i];
    ring[writeAt_] = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    if (++writeAt_ == window_) writeAt_ = 0;
  }
  pendingInHop_ -= n;
  return n;
}

PitchReading PitchDetector::analyseHop() {
  pendingInHop_ = hop_;
  ++hopsDone_;
  Analysis& a = *analysis_;
  const auto oldest = a.ring.begin() + static_cast<std::ptrdiff_t>(writeAt_);
  std::copy(a.ring.begin(), oldest, std::copy(oldest, a.ring.end(), a.ordered.begin()));
  const Raw whole = analyseStretch(0, window_, a.maxLag, a.whole);
  const Raw recent =
      settled(whole) ? Raw{} : analyseStretch(window_ / 2, window_ / 2, a.recentMaxLag, a.recent);
  const bool change = heardChange(whole, recent);
  changeHops_ = change ? changeHops_ + 1 : 0;
  lastWhole_ = whole;
  lastRecent_ = recent;
  latest_ = smooth(change ? recent : whole);
  return latest_;
}

// A whole window that is clearly periodic and reads as the one before holds one note: a change
// would have made it less periodic. During a change it may read in between the two notes.
bool PitchDetector::settled(const Raw& whole) const {
  return changeHops_ == 0 && whole.voiced && whole.confidence >= kSettledClarity &&
         lastWhole_.voiced && std::abs(whole.cents - lastWhole_.cents) <= kSameNoteCents;
}

// The newest half names another note than the whole window, surely, twice running.
bool PitchDetector::heardChange(const Raw& whole, const Raw& recent) const {
  if (!recent.voiced || recent.confidence < kChangeClarity) return false;
  if (!lastRecent_.voiced || std::abs(recent.cents - lastRecent_.cents) > kSameNoteCents)
    return false;
  // Against what the whole window hears, or in a gap between notes against the note held. A
  // leap wider than a sixth is more often the newest half taking a harmonic for the note than
  // the singer leaping: the whole window, which holds more periods, decides those.
  double from = whole.cents;
  if (!whole.voiced) {
    if (!held_.voiced) return false;
    from = 1200 * std::log2(held_.frequencyHz / 440);
  }
  const double apart = std::abs(recent.cents - from);
  return apart > (whole.voiced ? kChangeCents : 0) && apart < kWidestChangeCents;
}

// The stretch of `length` samples from `from` in the ordered window, analysed for a period of
// at most `maxLag`.
PitchDetector::Raw PitchDetector::analyseStretch(std::size_t from, std::size_t length,
                                                 std::size_t maxLag, const Fft& fft) {
  Analysis& a = *analysis_;
  // Without its mean, zero-padded so that the FFT's circular correlation is the linear one.
  const auto begin = a.ordered.begin() + static_cast<std::ptrdiff_t>(from);
  const auto end = std::copy(begin, begin + static_cast<std::ptrdiff_t>(length), a.frame.begin());
  std::fill(end, a.frame.begin() + static_cast<std::ptrdiff_t>(fft.size), 0.0f);
  double mean = 0;
  for (std::size_t i = 0; i < length; ++i) mean += a.frame[i];
  const auto shift = static_cast<float>(mean / static_cast<double>(length));
  for (std::size_t i = 0; i < length; ++i) a.frame[i] -= shift;
  a.energy[0] = 0;
  for (std::size_t i = 0; i < length; ++i) {
    a.energy[i + 1] = a.energy[i] + static_cast<double>(a.frame[i]) * a.frame[i];
  }
  const double total = a.energy[length];
  if (std::sqrt(total / static_cast<double>(length)) < kSilenceRms) return {};
  // A sound that fills only one half of the stretch starts or ends in it: the reading, placed
  // at the window's centre, would lie outside the sound.
  const double older = a.energy[length / 2], newer = total - older;
  if (std::min(older, newer) < kHalfEnergyShare * std::max(older, newer)) return {};

  kiss_fftr(fft.forward.get(), a.frame.data(), a.spectrum.data());
  for (std::size_t bin = 0; bin <= fft.size / 2; ++bin) {
    kiss_fft_cpx& b = a.spectrum[bin];
    b.r = b.r * b.r + b.i * b.i;
    b.i = 0;
  }
  kiss_fftri(fft.inverse.get(), a.spectrum.data(), a.correlation.data());

  // Twice the correlation at a lag over the energy of the two overlapping parts: 1 for a
  // stretch that repeats exactly after that lag.
  const double scale = 1.0 / static_cast<double>(fft.size);
  for (std::size_t lag = 0; lag <= maxLag + 1; ++lag) {
    const double overlap = a.energy[length - lag] + (total - a.energy[lag]);
    a.clarity[lag] = overlap > 0 ? 2 * a.correlation[lag] * scale / overlap : 0;
  }
  return pickPeriod(maxLag);
}

PitchDetector::Raw PitchDetector::pickPeriod(std::size_t maxLag) {
  Analysis& a = *analysis_;
  const std::vector<double>& c = a.clarity;
  // The lobe around lag 0 ends where the curve first turns negative, or else at its first dip.
  std::size_t lag = 1;
  while (lag <= maxLag && c[lag] >= 0 && c[lag] <= c[lag - 1]) ++lag;
  // One peak per stretch above zero: the highest.
  std::size_t peaks = 0;
  bool inLobe = false;
  for (lag = std::max(lag, a.minLag); lag <= maxLag; ++lag) {
    if (c[lag] <= 0) {
      inLobe = false;
      continue;
    }
    const bool isPeak = c[lag] > c[lag - 1] && c[lag] >= c[lag + 1];
    if (!isPeak) continue;
    if (inLobe && peaks > 0) {
      if (c[lag] > a.peaks[peaks - 1].value) a.peaks[peaks - 1] = {lag, c[lag]};
    } else if (peaks < kMaxPeaks) {
      a.peaks[peaks++] = {lag, c[lag]};
      inLobe = true;
    }
  }
  if (peaks == 0) return {};
  double best = 0;
  for (std::size_t i = 0; i < peaks; ++i) best = std::max(best, a.peaks[i].value);
  const Peak* chosen = &a.peaks[0];
  for (std::size_t i = 0; i < peaks; ++i) {
    if (a.peaks[i].value >= kFirstPeakShare * best) {
      chosen = &a.peaks[i];
      break;
    }
  }
  for (std::size_t i = 0; i < peaks; ++i) {
    const Peak& twice = a.peaks[i];
    const double ratio = static_cast<double>(twice.lag) / static_cast<double>(chosen->lag);
    if (ratio > 1.94 && ratio < 2.06 && twice.value >= chosen->value * kOctaveGain) {
      chosen = &twice;
      break;
    }
  }
  if (chosen->value < kVoicedClarity) return {};
  const std::size_t at = chosen->lag;
  const double period = static_cast<double>(at) + parabolaOffset(c[at - 1], c[at], c[at + 1]);
  Raw raw;
  raw.voiced = true;
  raw.cents = 1200 * std::log2(rate_ / period / 440.0);
  raw.confidence = std::clamp(chosen->value, 0.0, 1.0);
  return raw;
}

PitchReading PitchDetector::smooth(const Raw& raw) {
  recent_[recentNext_] = raw;
  recentNext_ = (recentNext_ + 1) % recent_.size();
  std::array<double, kMedianReadings> cents{};
  std::size_t voiced = 0;
  double confidence = 0;
  for (const Raw& r : recent_) {
    if (!r.voiced) continue;
    cents[voiced++] = r.cents;
    confidence += r.confidence;
  }
  // The median lies two hops back: the reading is placed there.
  const double centreFrame = static_cast<double>(hopsDone_ * static_cast<std::int64_t>(hop_)) -
                             static_cast<double>(window_) / 2 -
                             static_cast<double>(hop_ * (kMedianReadings / 2));
  const double timeMs = std::max(0.0, centreFrame * 1000 / rate_);
  // A change heard for long enough is shown before the median has caught up with it.
  if (changeHops_ >= kChangeHopsShown) {
    held_ = readingOf(440 * std::exp2(raw.cents / 1200));
    held_.confidence = raw.confidence;
    held_.timeMs = timeMs;
    heldHops_ = 0;
    return held_;
  }
  if (voiced > kMedianReadings / 2) {
    std::sort(cents.begin(), cents.begin() + static_cast<std::ptrdiff_t>(voiced));
    confidence /= static_cast<double>(voiced);
    held_ = readingOf(440 * std::exp2((cents[voiced / 2] + vibratoBend(confidence)) / 1200));
    held_.confidence = confidence;
    held_.timeMs = timeMs;
    heldHops_ = 0;
    return held_;
  }
  if (held_.voiced && heldHops_ < kHoldHops) {
    ++heldHops_;
    held_.timeMs = timeMs;
    return held_;
  }
  held_ = PitchReading{};
  PitchReading unvoiced;
  unvoiced.timeMs = timeMs;
  return unvoiced;
}

// For a pitch that moves along a smooth curve, the window's average lies off the curve by about
// the window's variance (W^2 / 12) times half the curve's second derivative, which the bend of
// the readings across the median measures. Nothing when the readings are not all voiced and
// precise, or bend more than a vibrato does.
double PitchDetector::vibratoBend(double confidence) const {
  if (confidence < kBendConfidence) return 0;
  for (const Raw& r : recent_) {
    if (!r.voiced) return 0;
  }
  const Raw& oldest = recent_[recentNext_];
  const Raw& middle = recent_[(recentNext_ + kMedianReadings / 2) % kMedianReadings];
  const Raw& newest = recent_[(recentNext_ + kMedianReadings - 1) % kMedianReadings];
  const double bend = middle.cents - (oldest.cents + newest.cents) / 2;
  if (std::abs(bend) > kMaxBendCents) return 0;
  // At low rates the window spans many hops and the bend would mostly magnify the readings'
  // own small errors: no more than twice the bend is put back.
  const double span = static_cast<double>(window_) / static_cast<double>(hop_);
  return bend * std::min(span * span / 48, kMaxBendGain);
}

double midiFromFrequency(double hz) { return 69 + 12 * std::log2(hz / 440.0); }

double frequencyOfMidi(double midi) { return 440.0 * std::exp2((midi - 69) / 12); }

PitchReading readingOf(double hz) {
  PitchReading reading;
  if (!(hz > 0) || !std::isfinite(hz)) return reading;
  const double midi = midiFromFrequency(hz);
  reading.frequencyHz = hz;
  reading.voiced = true;
  reading.confidence = 1;
  reading.midiNote = static_cast<int>(std::lround(midi));
  reading.cents = (midi - reading.midiNote) * 100;
  return reading;
}

std::string noteName(int midi) {
  const int pitchClass = ((midi % 12) + 12) % 12;
  // The piano's numbering: middle C (MIDI 60) is the key C3, so 440 Hz reads "Lá3".
  const int octave = (midi - pitchClass) / 12 - 2;
  return kNoteNames[pitchClass] + std::to_string(octave);
}

std::string readoutText(int midi, double cents) {
  const long rounded = std::lround(cents);
  return noteName(midi) + "  " + (rounded < 0 ? "-" : "+") + std::to_string(std::labs(rounded));
}

std::string readoutText(const PitchReading& reading) {
  return reading.voiced ? readoutText(reading.midiNote, reading.cents) : std::string();
}

}  // namespace rt
