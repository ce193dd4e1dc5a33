// Sound data that the event thread fills and the audio thread reads. The event thread owns
// it and frees it, only after the mixer slots that read it have reported that they finished.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace rt {

// One decoded sample, mono at the mixer's rate, in 16 bits: sixty voices at once are limited
// by how fast memory delivers their frames, and this is half the traffic of float. Never
// changes once handed to the mixer.
struct SamplePcm {
  static constexpr float kScale = 1.0f / 32767;  // from a frame to -1 .. 1
  static SamplePcm fromFloat(const std::vector<float>& frames);
  std::vector<std::int16_t> frames;
};

// A stream's decoded 16-bit PCM, growing while the stream decodes. Frames are kept in fixed
// blocks that never move, so the audio thread reads published frames while the event thread
// appends more, without either of them locking or the audio thread allocating.
class StreamPcm {
 public:
  static constexpr int kBlockShift = 16;
  static constexpr std::int64_t kBlockFrames = std::int64_t{1} << kBlockShift;
  static constexpr std::int64_t kMaxBlocks = 8192;  // over 3 hours at 44.1 kHz

  // What the audio thread may read: frames [0, frames) and whether no more will come.
  struct Available {
    std::int64_t frames = 0;
    bool final = false;
  };

  StreamPcm();

  // Event thread. The format is set once, before the first frames.
  void setFormat(int rate, int channels);
  // Appends interleaved frames; false (and nothing appended) when the stream is too long.
  bool append(const std::int16_t* interleaved, std::int64_t frames);
  void finish();  // no more frames will come
  std::int64_t framesWritten() const { return written_; }

  // Either thread; rate and channels are valid once frames are available.
  int rate() const { return rate_; }
  int channels() const { return channels_; }

  // Audio thread.
  Available available() const;
  // The block holding frame `index`, which must be available.
  const std::int16_t* block(std::int64_t index) const {
    return blocks_[index >> kBlockShift].load(std::memory_order_relaxed);
  }

 private:
  static constexpr std::uint64_t kFinalBit = std::uint64_t{1} << 63;

  bool reserveUpTo(std::int64_t lastBlock);
  void publish();

  std::vector<std::unique_ptr<std::int16_t[]>> owned_;  // event thread only
  std::unique_ptr<std::atomic<const std::int16_t*>[]> blocks_;
  std::atomic<std::uint64_t> published_{0};  // available frames, with kFinalBit once final
  int rate_ = 0;
  int channels_ = 0;
  std::int64_t written_ = 0;
  bool final_ = false;
};

}  // namespace rt
