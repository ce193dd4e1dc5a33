/*
 * Gives a span of a stream endlessly by handing over from one reader to the next at each turn.
 * Most frames pass straight through from the current reader; near the span's end, a second reader
 * is opened early and the two are mixed into a buffer that is given out before anything else. A
 * read of 0 means the caller must feed bytes at the input offset and read again; partly gathered
 * frames are kept until then.
 */
#include "runtime/audio/loop_reader.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace rt {

LoopReader::LoopReader(Open open, int channels, std::int64_t from, std::int64_t to,
                       std::int64_t start, std::int64_t seamFrames)
    : open_(std::move(open)),
      channels_(channels),
      from_(from),
      to_(to),
      seam_(seamFrames),
      position_(start >= to - seamFrames ? from : start),
      current_(open_(position_)),
      hungry_(current_.get()) {}

std::int64_t LoopReader::read(std::int64_t maxFrames, std::vector<std::int16_t>& pcm) {
  if (seamGiven_ < seamPcm_.size()) {
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(maxFrames) * channels_,
                                         seamPcm_.size() - seamGiven_);
    pcm.insert(pcm.end(), seamPcm_.begin() + seamGiven_, seamPcm_.begin() + seamGiven_ + n);
    seamGiven_ += n;
    return static_cast<std::int64_t>(n) / channels_;
  }
  if (position_ < to_ - seam_) {
    const std::int64_t n = current_->read(std::min(maxFrames, to_ - seam_ - position_), pcm);
    if (n > 0) position_ += n;
    if (n == 0) hungry_ = current_.get();
    return n;
  }
  // The seam: the span's last frames and the frames before its start, faded into each other.
  if (!next_) {
    // With from 100 and a seam of 240, 140 silent frames are put first and the reader opens at
    // frame 0, so its next frame after the seam is still 100.
    const std::int64_t lead = std::max<std::int64_t>(0, seam_ - from_);  // silence before frame 0
    head_.assign(static_cast<std::size_t>(lead * channels_), 0);
    next_ = open_(from_ - seam_ + lead);
  }
  bool broken = false;
  // The tail fills before the head is read, so one reader at a time asks for bytes.
  if (!gather(*current_, tail_, seam_, broken) || !gather(*next_, head_, seam_, broken)) {
    return broken ? -1 : 0;
  }
  mixSeam();
  current_ = std::move(next_);
  // The old reader is gone after the move, so hungry_ must not keep pointing at it.
  hungry_ = current_.get();
  position_ = from_;
  return read(maxFrames, pcm);
}

bool LoopReader::gather(StreamReader& reader, std::vector<std::int16_t>& into, std::int64_t frames,
                        bool& broken) {
  const auto wanted = static_cast<std::size_t>(frames * channels_);
  while (into.size() < wanted) {
    scratch_.clear();
    const std::int64_t n =
        reader.read(static_cast<std::int64_t>(wanted - into.size()) / channels_, scratch_);
    if (n < 0) broken = true;
    if (n <= 0) {
      hungry_ = &reader;
      return false;
    }
    into.insert(into.end(), scratch_.begin(), scratch_.end());
  }
  return true;
}

// A straight crossfade: the span's end and the lead-in to its start are the same sound at
// the same loudness, most often.
void LoopReader::mixSeam() {
  seamPcm_.resize(tail_.size());
  for (std::size_t i = 0; i < tail_.size(); ++i) {
    // Integer division gives a frame's channels one weight: for a seam of 4 frames, 0.125, 0.375,
    // 0.625 and 0.875.
    const auto frame = static_cast<double>(i / channels_);
    const double in = (frame + 0.5) / static_cast<double>(seam_);
    seamPcm_[i] = static_cast<std::int16_t>(std::lround(tail_[i] * (1 - in) + head_[i] * in));
  }
  seamGiven_ = 0;
  tail_.clear();
  head_.clear();
}

}  // namespace rt
