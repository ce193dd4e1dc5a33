// The notes of a guide track, as the singer is asked to sing them: the stable stretches of its
// pitch readings, quantised to semitones, and how a sung pitch compares with one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/audio/pitch_detector.h"

namespace rt {

struct NoteSegment {
  int midiNote = 0;
  double startMs = 0;
  double endMs = 0;
};

// Turns readings, in order, into note segments: a segment goes on while its readings stay
// voiced and within kStayCents of their mean (vibrato stays, a step of a semitone leaves), and
// counts once it lasts kMinMs and its pitch, fitted by a line, moves less than kMaxGlideCents
// from its start to its end (a glide is no note).
class NoteSegmenter {
 public:
  static constexpr double kMinMs = 150;
  static constexpr double kStayCents = 75;
  static constexpr double kMaxGlideCents = 80;

  void add(const PitchReading& reading);
  void finish();  // closes the segment under way
  const std::vector<NoteSegment>& segments() const { return segments_; }

 private:
  void close();

  std::vector<NoteSegment> segments_;
  bool open_ = false;
  double startMs_ = 0;
  double endMs_ = 0;
  // Sums over the readings for their mean and their line: t in seconds from the start, m the
  // MIDI pitch, fractional.
  double sumM_ = 0, sumT_ = 0, sumTT_ = 0, sumTM_ = 0;
  std::int64_t count_ = 0;
};

// The note segments of a whole file as its PCM arrives: the pitch detector run offline, each
// channel mixed down to mono.
class NoteTracker {
 public:
  NoteTracker(int sampleRate, int channels);

  // Interleaved frames, kept until analyse() has gone through them.
  void add(const std::int16_t* interleaved, std::int64_t frames);
  bool pending() const { return analysed_ < mono_.size(); }
  // Goes through up to `frames` of what was added; what was analysed is let go of.
  void analyse(std::size_t frames);
  // No more PCM: the last segment closes.
  void finish();
  const std::vector<NoteSegment>& segments() const { return segmenter_.segments(); }

 private:
  int channels_;
  PitchDetector detector_;
  NoteSegmenter segmenter_;
  std::vector<float> mono_;
  std::size_t analysed_ = 0;
};

// A sung pitch against a target note, in the octave of the target nearest the sung pitch: a
// singer an octave below the guide is in tune. `cents` lies in -600 .. +600 (a tritone
// above counts as one below the next octave up); `octaves` is how many octaves the sung pitch
// lies above (+) or below (-) the target itself.
struct PitchComparison {
  double cents = 0;
  int octaves = 0;
};
std::optional<PitchComparison> compareWithTarget(const PitchReading& sung, int targetMidi);

// The segment under way at `timeMs`, if any.
const NoteSegment* segmentAt(const std::vector<NoteSegment>& segments, double timeMs);

}  // namespace rt
