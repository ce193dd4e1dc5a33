#include "runtime/audio/sound_data.h"

#include <algorithm>
#include <cmath>

namespace rt {

SamplePcm SamplePcm::fromFloat(const std::vector<float>& frames) {
  SamplePcm pcm;
  pcm.frames.reserve(frames.size());
  for (const float f : frames) {
    pcm.frames.push_back(
        static_cast<std::int16_t>(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767)));
  }
  return pcm;
}

ChannelPcm::ChannelPcm() : data_(new std::int16_t[kWindowFrames * kMaxChannels]) {}

void ChannelPcm::setFormat(int rate, int channels) {
  rate_ = rate;
  channels_ = std::clamp(channels, 1, kMaxChannels);
}

// Acquire: the audio thread's reads of the frames it released are done before they are
// written again.
std::int64_t ChannelPcm::room() const {
  return kWindowFrames - (written_ - released_.load(std::memory_order_acquire));
}

void ChannelPcm::append(const std::int16_t* interleaved, std::int64_t frames) {
  if (final_ || channels_ == 0) return;
  frames = std::min(frames, room());
  while (frames > 0) {
    const std::int64_t offset = written_ & (kWindowFrames - 1);
    const std::int64_t n = std::min(frames, kWindowFrames - offset);
    std::copy_n(interleaved, n * channels_, data_.get() + offset * channels_);
    interleaved += n * channels_;
    written_ += n;
    frames -= n;
  }
  publish();
}

void ChannelPcm::finish() {
  final_ = true;
  publish();
}

void ChannelPcm::publish() {
  // Release: the frames and the format written above are visible to whoever reads this.
  published_.store(static_cast<std::uint64_t>(written_) | (final_ ? kFinalBit : 0),
                   std::memory_order_release);
}

ChannelPcm::Available ChannelPcm::available() const {
  const std::uint64_t p = published_.load(std::memory_order_acquire);
  return {static_cast<std::int64_t>(p & ~kFinalBit), (p & kFinalBit) != 0};
}

}  // namespace rt
