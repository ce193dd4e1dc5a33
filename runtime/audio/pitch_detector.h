// The sung pitch, from mono samples: a normalised autocorrelation over a real FFT, one reading
// per hop of about 5 ms, smoothed by a median over 5 readings and a short hold, so that the
// readout neither jumps nor flickers between notes. The newest half of the window hears a note
// change first: when it names another note surely, twice running, the readout takes it without
// waiting for the median. Nothing allocates after construction; feed() may run on any one
// thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace rt {

struct PitchReading {
  double frequencyHz = 0;  // 0 when unvoiced
  bool voiced = false;
  double confidence = 0;  // 0 .. 1: how periodic the sound is
  int midiNote = 0;       // nearest MIDI note (A4 = 69); 0 when unvoiced
  double cents = 0;       // off that note, -50 .. +50
  // Where the reading lies in what was fed since construction or reset(): the centre of the
  // analysed stretch, in milliseconds.
  double timeMs = 0;
};

class PitchDetector {
 public:
  // Rates outside 8 kHz .. 192 kHz are taken as the nearest of those.
  static constexpr int kMinRate = 8000;
  static constexpr int kMaxRate = 192000;
  // The range of notes looked for, with room for vibrato: below E2 and above C6.
  static constexpr double kLowestHz = 70;
  static constexpr double kHighestHz = 1400;
  static constexpr int kMedianReadings = 5;

  explicit PitchDetector(int sampleRate);
  ~PitchDetector();
  PitchDetector(PitchDetector&&) noexcept;
  PitchDetector& operator=(PitchDetector&&) noexcept;

  int sampleRate() const { return rate_; }
  std::size_t windowFrames() const { return window_; }  // 2048 up to 72 kHz
  std::size_t hopFrames() const { return hop_; }        // 5 ms
  // Half a window plus a hop: from a sound entering to the first reading that hears it whole.
  double delayMs() const;

  // Samples of any block size (clipped to -1 .. 1, anything not finite taken as 0). Calls
  // onReading(const PitchReading&) once for every hop completed, in order.
  template <class OnReading>
  void feed(const float* samples, std::size_t count, OnReading&& onReading) {
    while (count > 0) {
      const std::size_t used = take(samples, count);
      samples += used;
      count -= used;
      if (pendingInHop_ == 0) onReading(analyseHop());
    }
  }
  // The same, keeping only the latest reading.
  void feed(const float* samples, std::size_t count) {
    feed(samples, count, [](const PitchReading&) {});
  }
  const PitchReading& latest() const { return latest_; }
  // Forgets everything fed: the next reading starts from silence.
  void reset();

 private:
  struct Fft;
  struct Analysis;  // the FFTs and their buffers
  struct Raw {
    bool voiced = false;
    double cents = 0;  // from A4
    double confidence = 0;
  };

  std::size_t take(const float* samples, std::size_t count);
  PitchReading analyseHop();
  Raw analyseStretch(std::size_t from, std::size_t length, std::size_t maxLag, const Fft& fft);
  Raw pickPeriod(std::size_t maxLag);
  bool settled(const Raw& whole) const;
  bool heardChange(const Raw& whole, const Raw& recent) const;
  PitchReading smooth(const Raw& raw);
  double vibratoBend(double confidence) const;

  int rate_;
  std::size_t window_;
  std::size_t hop_;
  std::unique_ptr<Analysis> analysis_;
  std::size_t pendingInHop_;  // samples still to come before the next reading
  std::size_t writeAt_ = 0;   // in the ring of the latest window_ samples
  std::int64_t hopsDone_ = 0;
  std::array<Raw, kMedianReadings> recent_{};
  std::size_t recentNext_ = 0;
  Raw lastWhole_;       // the hop before's readings of the whole window
  Raw lastRecent_;      // and of its newest half
  int changeHops_ = 0;  // hops in a row whose newest half heard a change
  PitchReading held_;   // the last voiced reading, kept through short gaps
  int heldHops_ = 0;
  PitchReading latest_;
};

// A4 = 440 Hz = MIDI 69.
double midiFromFrequency(double hz);
double frequencyOfMidi(double midi);
// The reading of a frequency: nearest note and cents off it; unvoiced for 0 or less.
PitchReading readingOf(double hz);

// The note's name as the app writes it, in the piano's numbering: "Dó3" for MIDI 60 (middle C,
// the key C3), "Fá#2", "Lá3" for 440 Hz (sharps with #).
std::string noteName(int midi);
// "Ré4  +12": the note's name, two spaces and the cents, rounded, sign always shown. Empty for
// an unvoiced reading.
std::string readoutText(int midi, double cents);
std::string readoutText(const PitchReading& reading);

}  // namespace rt
