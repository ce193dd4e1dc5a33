// The desktop's microphone: SDL's default capture device, mono float, captured on SDL's own
// thread and handed to the event thread through a single-producer queue of fixed blocks.
#pragma once

#include <array>
#include <atomic>

#include <SDL.h>

#include "runtime/audio/audio_input.h"
#include "runtime/audio/spsc_queue.h"

namespace rt::sdl {

class SdlAudioDevice;

class SdlAudioInput final : public AudioInput {
 public:
  static constexpr int kWantedRate = 48000;
  static constexpr int kBlockFrames = 256;
  // About 0.7 s at 48 kHz: the event thread reads every refresh, so a full queue means it
  // stalled; the capture thread then drops the newest block rather than wait.
  static constexpr std::size_t kQueueBlocks = 128;

  // Opens on the driver that `output` settled on, after it has (SDL's audio set-up is not
  // for two threads at once); `output` outlives the input.
  explicit SdlAudioInput(SdlAudioDevice& output);
  ~SdlAudioInput() override;
  SdlAudioInput(const SdlAudioInput&) = delete;
  SdlAudioInput& operator=(const SdlAudioInput&) = delete;

  bool open() override;
  void close() override;
  Status status() const override { return status_; }
  int sampleRate() const override { return rate_; }
  void read(std::vector<float>& frames) override;

 private:
  struct Block {
    std::array<float, kBlockFrames> frames;
    int count;
  };
  bool openDevice();
  void drain(std::vector<float>& frames);
  static void capture(void* self, Uint8* stream, int bytes);  // SDL's capture thread

  SdlAudioDevice& output_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
  bool reported_ = false;
  Status status_ = Status::Closed;
  int rate_ = kWantedRate;
  SpscQueue<Block, kQueueBlocks> queue_;
};

}  // namespace rt::sdl
