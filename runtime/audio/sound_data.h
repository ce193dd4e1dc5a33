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

// The decoded sound of one stream channel, at the mixer's rate: a window of 16-bit frames that
// the event thread decodes (and converts) ahead of the playing point and the audio thread plays
// and lets go of. The stream itself stays compressed, so a long audio costs its file size plus
// this window per channel (1.4 s at 48 kHz). A ring of fixed size: the audio thread never
// waits or allocates.
class ChannelPcm {
 public:
  static constexpr int kWindowShift = 16;
  static constexpr std::int64_t kWindowFrames = std::int64_t{1} << kWindowShift;
  static constexpr int kMaxChannels = 2;

  // Frames [0, frames) of the channel have been written; no more come once final.
  struct Available {
    std::int64_t frames = 0;
    bool final = false;
  };

  ChannelPcm();

  // Event thread. The format is set once, before the first frames.
  void setFormat(int rate, int channels);
  // How many frames append() can take now: the window less what the audio thread still holds.
  std::int64_t room() const;
  void append(const std::int16_t* interleaved, std::int64_t frames);  // at most room()
  void finish();                                                      // no more frames will come
  bool finished() const { return final_; }

  // Either thread; rate and channels are valid once frames are available.
  int rate() const { return rate_; }
  int channels() const { return channels_; }

  // Audio thread.
  Available available() const;
  // Frame `index` of the channel, which must be available and not released.
  const std::int16_t* frame(std::int64_t index) const {
    return data_.get() + (index & (kWindowFrames - 1)) * channels_;
  }
  // How many frames from `index` on lie in one piece, up to where the ring turns.
  std::int64_t framesInOnePiece(std::int64_t index) const {
    return kWindowFrames - (index & (kWindowFrames - 1));
  }
  // The frames before `index` have been played: their room may be written again.
  void release(std::int64_t index) { released_.store(index, std::memory_order_release); }

 private:
  static constexpr std::uint64_t kFinalBit = std::uint64_t{1} << 63;

  void publish();

  std::unique_ptr<std::int16_t[]> data_;
  std::atomic<std::uint64_t> published_{0};  // frames written, with kFinalBit once final
  std::atomic<std::int64_t> released_{0};    // written by the audio thread
  int rate_ = 0;
  int channels_ = 0;
  std::int64_t written_ = 0;
  bool final_ = false;
};

}  // namespace rt
