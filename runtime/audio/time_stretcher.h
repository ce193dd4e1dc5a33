// Changes a channel's key and tempo on the event thread, between the stream's reader and the
// channel's window: Rubber Band's finer engine in real time with its short window, formants
// kept. Frames go in as they are decoded and come out stretched; the start is aligned, so the
// first frame out is the sound at the point the channel starts from.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace rt {

class TimeStretcher {
 public:
  // `tempo` is the speed (0.5: half speed); `semitones` moves the key.
  TimeStretcher(int rate, int channels, int semitones, double tempo);
  ~TimeStretcher();
  TimeStretcher(const TimeStretcher&) = delete;
  TimeStretcher& operator=(const TimeStretcher&) = delete;

  // Frames of the sound before the starting point that the stretcher wants first (silence
  // where the sound has none): its delay is then taken off the output.
  std::int64_t startPad() const { return startPad_; }

  // Interleaved 16-bit frames in.
  void push(const std::int16_t* interleaved, std::int64_t frames);
  // No more input: what the stretcher holds comes out, up to the sound's own length at its
  // tempo, to the frame.
  void finish();
  // Appends up to `maxFrames` stretched frames to `out`; returns how many.
  std::int64_t pull(std::int64_t maxFrames, std::vector<std::int16_t>& out);
  // Frames ready for pull().
  std::int64_t ready() const;
  bool finished() const { return finished_; }
  // Finished, and everything pulled.
  bool drained() const;

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
  int channels_;
  std::int64_t startPad_ = 0;
  std::int64_t delayLeft_ = 0;  // output frames still to drop at the start
  bool finished_ = false;
  double tempo_;
  std::int64_t pushed_ = 0;                 // frames in, the start's pad with them
  std::int64_t pulled_ = 0;                 // frames out, past the start's delay
  std::int64_t length_ = 0;                 // frames out in all, once finished
  std::vector<std::vector<float>> planes_;  // one per channel
  std::vector<float*> pointers_;            // to the planes, as the library takes them
};

}  // namespace rt
