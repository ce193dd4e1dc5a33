/*
 * Interleaved PCM is mixed to mono and fed to the pitch detector, whose readings the segmenter
 * gathers into running sums and turns into a note only when a segment closes. Frames are added,
 * then analysed in portions, and finishing comes last. The two free functions serve the singing
 * side: one measures a sung pitch against a note, the other looks a note up by time.
 */
#include "runtime/audio/note_targets.h"

#include <algorithm>
#include <cmath>

namespace rt {

void NoteSegmenter::add(const PitchReading& reading) {
  if (!reading.voiced) return close();
  const double midi = midiFromFrequency(reading.frequencyHz);
  // The reading that strays opens the next segment itself: with a mean of 60.0, one at 60.8 is 80
  // cents off and starts afresh.
  if (open_ && std::abs(midi - sumM_ / static_cast<double>(count_)) * 100 > kStayCents) close();
  if (!open_) {
    open_ = true;
    startMs_ = reading.timeMs;
    sumM_ = sumT_ = sumTT_ = sumTM_ = 0;
    count_ = 0;
  }
  endMs_ = reading.timeMs;
  const double t = (reading.timeMs - startMs_) / 1000;
  sumM_ += midi;
  sumT_ += t;
  sumTT_ += t * t;
  sumTM_ += t * midi;
  ++count_;
}

void NoteSegmenter::finish() { close(); }

void NoteSegmenter::close() {
  if (!open_) return;
  open_ = false;
  const double lengthMs = endMs_ - startMs_;
  if (lengthMs < kMinMs) return;
  const double n = static_cast<double>(count_);
  const double spread = n * sumTT_ - sumT_ * sumT_;
  const double slope = spread > 0 ? (n * sumTM_ - sumT_ * sumM_) / spread : 0;  // per second
  // A slope of 2 semitones per second over 500 ms moves 100 cents, so that segment is dropped.
  if (std::abs(slope * lengthMs / 1000) * 100 >= kMaxGlideCents) return;
  segments_.push_back({static_cast<int>(std::lround(sumM_ / n)), startMs_, endMs_});
}

NoteTracker::NoteTracker(int sampleRate, int channels)
    : channels_(std::max(1, channels)), detector_(sampleRate) {}

void NoteTracker::add(const std::int16_t* interleaved, std::int64_t frames) {
  // What was analysed goes first, so that the buffer holds one piece of the file at a time.
  mono_.erase(mono_.begin(), mono_.begin() + static_cast<std::ptrdiff_t>(analysed_));
  analysed_ = 0;
  const float scale = 1.0f / (32768.0f * static_cast<float>(channels_));
  for (std::int64_t f = 0; f < frames; ++f) {
    int sum = 0;
    for (int c = 0; c < channels_; ++c) sum += interleaved[f * channels_ + c];
    mono_.push_back(static_cast<float>(sum) * scale);
  }
}

void NoteTracker::analyse(std::size_t frames) {
  const std::size_t n = std::min(frames, mono_.size() - analysed_);
  detector_.feed(mono_.data() + analysed_, n,
                 [this](const PitchReading& reading) { segmenter_.add(reading); });
  analysed_ += n;
}

// Frames still pending add nothing here; analyse() must go through them first.
void NoteTracker::finish() { segmenter_.finish(); }

std::optional<PitchComparison> compareWithTarget(const PitchReading& sung, int targetMidi) {
  if (!sung.voiced || !(sung.frequencyHz > 0)) return std::nullopt;
  const double semitones = midiFromFrequency(sung.frequencyHz) - targetMidi;
  PitchComparison comparison;
  // Rounds to the nearest octave: 11.5 semitones below gives -1 octave and +50 cents.
  comparison.octaves = static_cast<int>(std::floor(semitones / 12 + 0.5));
  comparison.cents = (semitones - 12.0 * comparison.octaves) * 100;
  return comparison;
}

const NoteSegment* segmentAt(const std::vector<NoteSegment>& segments, double timeMs) {
  // Needs segments sorted by start; the last one begun by timeMs is the only candidate, and a gap
  // after it yields null.
  const auto after = std::upper_bound(
      segments.begin(), segments.end(), timeMs,
      [](double t, const NoteSegment& segment) { return t < segment.startMs; });
  if (after == segments.begin()) return nullptr;
  const NoteSegment& candidate = *(after - 1);
  return timeMs <= candidate.endMs ? &candidate : nullptr;
}

}  // namespace rt
