// A microphone for tests and scripted runs: it captures what is sung into it (a WAV's frames)
// in real time of the clock it is given, in blocks of a device's size, from open() to
// close(). It can be unplugged, and plugged in again.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/audio/audio_input.h"
#include "runtime/audio/wav_file.h"
#include "runtime/time/time.h"

namespace rt::headless {

class VirtualAudioInput final : public AudioInput {
 public:
  static constexpr int kBlockFrames = 256;

  // `clock` outlives the input.
  explicit VirtualAudioInput(const Clock& clock, int sampleRate = 48000);

  bool open() override;  // fails while unplugged
  void close() override;
  Status status() const override { return status_; }
  int sampleRate() const override { return rate_; }
  // Every whole block due by the clock since the last read; like a device's queue it holds
  // at most about 0.7 s, older frames are lost.
  void read(std::vector<float>& frames) override;

  // The singer sings `sound` from now on, in real time (at the input's rate whatever the
  // file's), then is silent; a new song replaces one still under way.
  void sing(const MonoSound& sound);
  void stopSinging();
  bool singing() const;
  // The device goes away: an open input is Lost at its next read, and open() fails until it
  // is plugged in again.
  void unplug() { present_ = false; }
  void plugIn() { present_ = true; }

 private:
  std::int64_t framesDue() const;
  float songAt(std::int64_t frame) const;

  const Clock& clock_;
  int rate_;
  bool present_ = true;
  Status status_ = Status::Closed;
  double openedAtMs_ = 0;
  std::int64_t delivered_ = 0;  // frames since open
  std::vector<float> song_;     // at rate_
  double songStartMs_ = 0;
};

}  // namespace rt::headless
