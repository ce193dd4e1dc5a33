// The desktop's sound: the mixer on the default SDL audio output.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <SDL.h>

#include "runtime/audio/audio_device.h"
#include "runtime/audio/audio_engine.h"
#include "runtime/sdl/desktop_audio.h"

namespace rt::sdl {

// The default output at 48 kHz stereo float with a buffer of 256 frames, or the smallest the
// device takes (SDL converts if the hardware differs). Without a usable device it opens SDL's
// dummy driver, which plays nothing but pulls at the same pace, so the app runs the same.
// Opening a device can take a tenth of a second (each of SDL's drivers is tried in turn), so
// it is opened on a thread of its own: the app's first frame does not wait for it, and sound
// starts as soon as the device is there.
class SdlAudioDevice final : public AudioDevice {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kWantedFrames = 256;

  SdlAudioDevice();
  ~SdlAudioDevice() override;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  int sampleRate() const override { return kRate; }
  // The device's buffer; before it is open, the one asked for.
  int bufferFrames() const override;
  void start(Mixer& mixer) override;
  void stop() override;
  // Waits until the device is open (or could not be); true when it is.
  bool waitUntilOpen();
  bool silent();  // running on the dummy driver (waits until the device is open)

 private:
  static int openAny(void* self);  // the opener's thread
  bool open(SDL_AudioSpec& obtained);
  static void pull(void* self, Uint8* stream, int bytes);

  mutable std::mutex lock_;  // guards what the opener's thread hands over
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec obtained_{};
  bool started_ = false;
  bool subsystem_ = false;
  bool silent_ = false;
  std::atomic<Mixer*> mixer_{nullptr};
  // An SDL thread, so that SDL frees what it kept for the thread (its error text) at its end.
  SDL_Thread* opener_ = nullptr;
};

}  // namespace rt::sdl
