// A channel's frames brought from its stream's rate to the mixer's as they are decoded, on the
// event thread: 16-bit frames in and out, in pieces of any size, the converter's filter running
// on across the pieces. Without a converter (the rates are the same) frames pass as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/audio/audio_codecs.h"

namespace rt {

class StreamResampler {
 public:
  StreamResampler(std::unique_ptr<RateConverter> converter, int channels);

  // Frames to convert, after those pushed before.
  void push(const std::int16_t* interleaved, std::int64_t frames);
  std::int64_t pendingFrames() const;  // pushed and not yet taken by the converter
  // Appends up to maxFrames converted frames to `out` and returns how many. With `last` nothing
  // more is pushed: the converter gives out what its filter holds.
  std::int64_t pull(std::int64_t maxFrames, bool last, std::vector<std::int16_t>& out);
  // After a pull with `last`: every frame has come out.
  bool drained() const { return drained_; }

 private:
  static constexpr std::int64_t kPieceFrames = 2048;  // frames converted per call

  std::int64_t passThrough(std::int64_t maxFrames, bool last, std::vector<std::int16_t>& out);
  void dropTaken();

  std::unique_ptr<RateConverter> converter_;
  int channels_;
  std::vector<std::int16_t> pending_;  // interleaved; frames before taken_ are done
  std::size_t taken_ = 0;
  std::vector<float> in_;
  std::vector<float> out_;
  bool drained_ = false;
};

}  // namespace rt
