/*
 * Converts float samples to 16 bits and stores a growing stream in fixed blocks. append reserves
 * blocks, copies frames into them and then publishes the new count, which available() reads on the
 * other thread.
 */
#include "runtime/sound_data.h"

#include <algorithm>
#include <cmath>

namespace rt {

SamplePcm SamplePcm::fromFloat(const std::vector<float>& frames) {
  SamplePcm pcm;
  pcm.frames.reserve(frames.size());
  for (const float f : frames) {
    // The range is symmetric: -1 gives -32767, never -32768, and 0.5 gives 16384.
    pcm.frames.push_back(static_cast<std::int16_t>(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767)));
  }
  return pcm;
}

StreamPcm::StreamPcm() : blocks_(std::make_unique<std::atomic<const std::int16_t*>[]>(kMaxBlocks)) {
  for (std::int64_t i = 0; i < kMaxBlocks; ++i) blocks_[i].store(nullptr, std::memory_order_relaxed);
}

void StreamPcm::setFormat(int rate, int channels) {
  rate_ = rate;
  channels_ = channels;
}

bool StreamPcm::reserveUpTo(std::int64_t lastBlock) {
  if (lastBlock >= kMaxBlocks) return false;
  while (static_cast<std::int64_t>(owned_.size()) <= lastBlock) {
    owned_.push_back(std::make_unique<std::int16_t[]>(kBlockFrames * channels_));
    blocks_[owned_.size() - 1].store(owned_.back().get(), std::memory_order_relaxed);
  }
  return true;
}

bool StreamPcm::append(const std::int16_t* interleaved, std::int64_t frames) {
  if (final_ || channels_ == 0) return false;
  if (frames <= 0) return true;
  // Reserving before any copy means a refusal changes no frame count. With 65530 frames written,
  // 10 more end at index 65539, in block 1; the loop then copies 6 frames and 4.
  if (!reserveUpTo((written_ + frames - 1) >> kBlockShift)) return false;
  while (frames > 0) {
    const std::int64_t offset = written_ & (kBlockFrames - 1);
    const std::int64_t n = std::min(frames, kBlockFrames - offset);
    std::int16_t* block = owned_[written_ >> kBlockShift].get();
    std::copy_n(interleaved, n * channels_, block + offset * channels_);
    interleaved += n * channels_;
    written_ += n;
    frames -= n;
  }
  publish();
  return true;
}

void StreamPcm::finish() {
  final_ = true;
  publish();
}

// Count and final flag share one atomic word, so a reader never sees the flag without the last
// frames' count.
void StreamPcm::publish() {
  // Release: the frames and block pointers written above are visible to whoever reads this.
  published_.store(static_cast<std::uint64_t>(written_) | (final_ ? kFinalBit : 0),
                   std::memory_order_release);
}

StreamPcm::Available StreamPcm::available() const {
  const std::uint64_t p = published_.load(std::memory_order_acquire);
  return {static_cast<std::int64_t>(p & ~kFinalBit), (p & kFinalBit) != 0};
}

}  // namespace rt
