// Plays a span of a stream round and round: a reader of the stream's frames [from, to) that,
// at its end, fades the span's last frames into the frames that lead up to its start and
// goes on from there. Every turn is exactly to - from frames, the same as the stream's own
// outside the seam.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/audio/audio_codecs.h"

namespace rt {

class LoopReader final : public StreamReader {
 public:
  using Open = std::function<std::unique_ptr<StreamReader>(std::int64_t frame)>;

  // `open` makes a reader of the stream from a frame on. The reader starts at `start`; one
  // in the span's seam, or past it, starts at `from`. `to` - `from` must be more than twice
  // the seam.
  LoopReader(Open open, int channels, std::int64_t from, std::int64_t to, std::int64_t start,
             std::int64_t seamFrames);

  std::int64_t inputOffset() const override { return hungry_->inputOffset(); }
  bool feed(std::string_view bytes) override { return hungry_->feed(bytes); }
  std::int64_t read(std::int64_t maxFrames, std::vector<std::int16_t>& pcm) override;

 private:
  // Fills `into` with `frames` frames from `reader`: false while it waits for bytes.
  bool gather(StreamReader& reader, std::vector<std::int16_t>& into, std::int64_t frames,
              bool& broken);
  void mixSeam();

  Open open_;
  int channels_;
  std::int64_t from_;
  std::int64_t to_;
  std::int64_t seam_;
  std::int64_t position_;  // the stream frame current_ gives next
  std::unique_ptr<StreamReader> current_;
  std::unique_ptr<StreamReader> next_;  // the next turn, from the frames before `from`
  StreamReader* hungry_;                // the reader that last asked for bytes
  std::vector<std::int16_t> tail_;      // the span's last frames
  std::vector<std::int16_t> head_;      // the frames before its start
  std::vector<std::int16_t> seamPcm_;   // the two faded into each other, still to give
  std::size_t seamGiven_ = 0;           // samples of seamPcm_ given
  std::vector<std::int16_t> scratch_;
};

}  // namespace rt
