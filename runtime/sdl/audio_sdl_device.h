// The desktop's sound: the mixer on the default SDL audio output.
#pragma once

#include <SDL.h>

#include <atomic>
#include <memory>

#include "runtime/audio_device.h"
#include "runtime/audio_engine.h"

namespace rt::sdl {

// The default output at 48 kHz stereo float with a buffer of 256 frames, or the smallest the
// device takes (SDL converts if the hardware differs). Without a usable device it opens SDL's
// dummy driver, which plays nothing but pulls at the same pace, so the app runs the same.
class SdlAudioDevice final : public AudioDevice {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kWantedFrames = 256;

  SdlAudioDevice();
  ~SdlAudioDevice() override;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  int sampleRate() const override { return kRate; }
  int bufferFrames() const override { return obtained_.samples; }
  void start(Mixer& mixer) override;
  void stop() override;
  bool silent() const { return silent_; }  // running on the dummy driver

 private:
  bool open();
  static void pull(void* self, Uint8* stream, int bytes);

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec obtained_{};
  bool subsystem_ = false;
  bool silent_ = false;
  std::atomic<Mixer*> mixer_{nullptr};
};

// The app's Audio for the desktop: SdlAudioDevice, libvorbisfile samples, libmpg123 streams.
std::unique_ptr<AudioEngine> makeDesktopAudio();

}  // namespace rt::sdl
