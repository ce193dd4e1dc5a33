// What the programs of the press benchmark note as presses go through them, on the steady clock
// (which every process of a run reads alike): when SDL read each press off the window system,
// and every audio buffer pulled, when it began and whether it held sound.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <vector>

#include <SDL.h>

#include "runtime/audio/audio_device.h"
#include "runtime/audio/mixer.h"

namespace bench {

inline double steadyMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The moments SDL puts key-downs and left-button-downs on its queue, as it reads them from the
// window system (an SDL event watch, run on the thread that pumps the events).
class PressReads {
 public:
  PressReads() {
    readMs_.reserve(10000);
    SDL_AddEventWatch(&PressReads::watch, this);
  }
  ~PressReads() { SDL_DelEventWatch(&PressReads::watch, this); }
  PressReads(const PressReads&) = delete;
  PressReads& operator=(const PressReads&) = delete;
  const std::vector<double>& readMs() const { return readMs_; }

 private:
  static int watch(void* self, SDL_Event* e) {
    if ((e->type == SDL_KEYDOWN && !e->key.repeat) ||
        (e->type == SDL_MOUSEBUTTONDOWN && e->button.button == SDL_BUTTON_LEFT))
      static_cast<PressReads*>(self)->readMs_.push_back(steadyMs());
    return 1;
  }
  std::vector<double> readMs_;
};

// The SDL audio output opened as the app's SDL audio device opens it (48 kHz stereo float, 256
// frames a buffer, SDL's dummy driver where there is no sound card, which pulls on its own
// thread at the same pace), logging every buffer.
class LoggedSdlAudio final : public rt::AudioDevice {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kFrames = 256;
  struct Buffer {
    double startMs = 0;  // steady clock, as the other processes of a run read it
    bool sounding = false;
  };

  // Room for `capacity` buffers; later ones are not logged.
  explicit LoggedSdlAudio(std::size_t capacity) : log_(capacity) {
    if (!open()) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
      open();
    }
  }
  ~LoggedSdlAudio() override {
    stop();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  int sampleRate() const override { return kRate; }
  int bufferFrames() const override { return obtained_.samples; }
  void start(rt::Mixer& mixer) override {
    mixer_.store(&mixer, std::memory_order_release);
    if (device_) SDL_PauseAudioDevice(device_, 0);
  }
  void stop() override {
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  bool opened() const { return device_ != 0; }
  std::vector<Buffer> pulled() const {
    std::size_t n = std::min(count_.load(std::memory_order_acquire), log_.size());
    return {log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(n)};
  }

 private:
  bool open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = kRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = kFrames;
    wanted.callback = &LoggedSdlAudio::pull;
    wanted.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained_, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    return device_ != 0;
  }
  static void pull(void* self, Uint8* stream, int bytes) {
    auto& device = *static_cast<LoggedSdlAudio*>(self);
    double start = steadyMs();
    auto* out = reinterpret_cast<float*>(stream);
    int frames = bytes / static_cast<int>(2 * sizeof(float));
    rt::Mixer* mixer = device.mixer_.load(std::memory_order_acquire);
    if (mixer)
      mixer->render(out, frames);
    else
      std::fill(out, out + 2 * frames, 0.0f);
    bool sounding = std::any_of(out, out + 2 * frames, [](float s) { return s != 0.0f; });
    std::size_t n = device.count_.load(std::memory_order_relaxed);
    if (n < device.log_.size()) device.log_[n] = {start, sounding};
    device.count_.store(n + 1, std::memory_order_release);
  }

  std::vector<Buffer> log_;
  std::atomic<std::size_t> count_{0};
  std::atomic<rt::Mixer*> mixer_{nullptr};
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec obtained_{};
};

}  // namespace bench
