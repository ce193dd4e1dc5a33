/*
 * Queues 16-bit frames and converts them on demand, through float and back. push() appends to
 * pending_, and pull() feeds it to the converter piece by piece, moving taken_ past what was used.
 * Once drained_ is set on the converter's path, further pulls give nothing.
 */
#include "runtime/audio/stream_resampler.h"

#include <algorithm>
#include <cmath>

namespace rt {
namespace {

constexpr float kToFloat = 1.0f / 32768;

std::int16_t toPcm(float v) {
  // Clamped after scaling: 1.0 becomes 32768, which 16 bits cannot hold, and is cut to 32767.
  return static_cast<std::int16_t>(std::lround(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
}

}  // namespace

// At least one channel, since pendingFrames() divides by it.
StreamResampler::StreamResampler(std::unique_ptr<RateConverter> converter, int channels)
    : converter_(std::move(converter)), channels_(std::max(channels, 1)) {}

void StreamResampler::push(const std::int16_t* interleaved, std::int64_t frames) {
  pending_.insert(pending_.end(), interleaved, interleaved + frames * channels_);
}

std::int64_t StreamResampler::pendingFrames() const {
  return static_cast<std::int64_t>(pending_.size() - taken_) / channels_;
}

std::int64_t StreamResampler::pull(std::int64_t maxFrames, bool last,
                                   std::vector<std::int16_t>& out) {
  if (!converter_) return passThrough(maxFrames, last, out);
  std::int64_t made = 0;
  while (made < maxFrames && !drained_) {
    const std::int64_t inFrames = std::min(pendingFrames(), kPieceFrames);
    // With `last` an empty piece still goes to the converter, to bring out what its filter holds.
    if (inFrames == 0 && !last) break;
    in_.resize(static_cast<std::size_t>(inFrames * channels_));
    std::transform(pending_.begin() + static_cast<std::ptrdiff_t>(taken_),
                   pending_.begin() + static_cast<std::ptrdiff_t>(taken_) + in_.size(), in_.begin(),
                   [](std::int16_t v) { return v * kToFloat; });
    const std::int64_t room = std::min(maxFrames - made, kPieceFrames * 2);
    out_.resize(static_cast<std::size_t>(room * channels_));
    // Only the piece that reaches the end of pending_ is marked: 5000 frames go as 2048, 2048 and
    // 904 when each is used whole, and the third carries the flag.
    const bool all = last && inFrames == pendingFrames();
    const RateConverter::Done done =
        converter_->convert(in_.data(), inFrames, out_.data(), room, all);
    taken_ += static_cast<std::size_t>(done.used * channels_);
    std::transform(out_.begin(), out_.begin() + done.made * channels_, std::back_inserter(out),
                   toPcm);
    made += done.made;
    if (done.made > 0 || (done.used > 0 && done.used < inFrames)) continue;
    // Nothing more comes out of what it holds: at the end it is empty (a converter that fails
    // ends the sound there too), before the end it waits for more input.
    drained_ = all;
    // A piece used whole without output leads on to the next one; if nothing was used either,
    // another turn would repeat the same call forever.
    if (done.used == 0 || all) break;
  }
  dropTaken();
  return made;
}

std::int64_t StreamResampler::passThrough(std::int64_t maxFrames, bool last,
                                          std::vector<std::int16_t>& out) {
  const std::int64_t n = std::min(maxFrames, pendingFrames());
  const auto from = pending_.begin() + static_cast<std::ptrdiff_t>(taken_);
  out.insert(out.end(), from, from + n * channels_);
  taken_ += static_cast<std::size_t>(n * channels_);
  dropTaken();
  drained_ = last && pendingFrames() == 0;
  return n;
}

// What the converter has taken goes once it is most of the buffer, so that the frames left
// are moved seldom.
void StreamResampler::dropTaken() {
  if (taken_ == pending_.size()) {
    pending_.clear();
    // Of 10 values, 5 taken stay put; with 6 taken the other 4 move, so a move always copies fewer
    // than it drops.
    taken_ = 0;
  } else if (taken_ > pending_.size() / 2) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
  }
}

}  // namespace rt
