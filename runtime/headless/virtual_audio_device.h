// A device for tests and benchmarks: nothing pulls by itself; the caller pulls buffers, and
// each pull runs the mixer on the caller's thread. So what sounds, and when, is exact in
// frames.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/audio/audio_device.h"
#include "runtime/audio/audio_engine.h"

namespace rt::headless {

class VirtualAudioDevice final : public AudioDevice {
 public:
  explicit VirtualAudioDevice(int sampleRate = 48000, int bufferFrames = 256);

  int sampleRate() const override { return rate_; }
  int bufferFrames() const override { return bufferFrames_; }
  void start(Mixer& mixer) override { mixer_ = &mixer; }
  void stop() override { mixer_ = nullptr; }

  // The next buffer: bufferFrames() interleaved stereo frames (silence when not started).
  const std::vector<float>& pull();
  // The next `count` buffers in one piece.
  std::vector<float> pullBuffers(int count);
  const std::vector<float>& lastBuffer() const { return buffer_; }
  std::int64_t framesPulled() const { return pulled_; }

 private:
  int rate_;
  int bufferFrames_;
  Mixer* mixer_ = nullptr;
  std::vector<float> buffer_;
  std::int64_t pulled_ = 0;
};

// The real engine and the desktop's decoders on a virtual device; the device belongs to the
// engine.
struct VirtualAudio {
  std::unique_ptr<AudioEngine> engine;
  VirtualAudioDevice* device = nullptr;
};
VirtualAudio makeVirtualAudio(int sampleRate = 48000, int bufferFrames = 256);

}  // namespace rt::headless
