/*
 * Feeds the mixer's output to SDL, whose audio thread calls pull() whenever it needs samples. The
 * constructor opens the default output or else the dummy driver; the device stays paused until
 * start() has published the mixer. The atomic mixer pointer is what the audio thread shares with
 * the others, so stop() closes the device before clearing it.
 */
#include "runtime/sdl/audio_sdl_device.h"

#include <cstdio>
#include <cstring>

#include "runtime/mixer.h"
#include "runtime/sdl/audio_codecs_desktop.h"

namespace rt::sdl {

SdlAudioDevice::SdlAudioDevice() {
  if (open()) return;
  std::fprintf(stderr, "tonvika: no audio output (%s); playing silently\n", SDL_GetError());
  // SDL picks its driver when the audio subsystem starts, so it must be shut down before the hint
  // can count.
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  silent_ = true;
  if (!open()) std::fprintf(stderr, "tonvika: not even a silent audio output (%s)\n", SDL_GetError());
}

SdlAudioDevice::~SdlAudioDevice() {
  stop();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioDevice::open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  subsystem_ = true;
  SDL_AudioSpec wanted{};
  wanted.freq = kRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = kWantedFrames;
  wanted.callback = &SdlAudioDevice::pull;
  wanted.userdata = this;
  // Only the buffer size may differ from the request, so pull() can rely on stereo floats.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained_, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  return device_ != 0;
}

void SdlAudioDevice::start(Mixer& mixer) {
  mixer_.store(&mixer, std::memory_order_release);
  if (device_) SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioDevice::stop() {
  if (device_) SDL_CloseAudioDevice(device_);  // waits for the audio thread to end
  device_ = 0;
  mixer_.store(nullptr, std::memory_order_release);
}

// The audio thread's entry: see the rules at the top of runtime/mixer.h.
void SdlAudioDevice::pull(void* self, Uint8* stream, int bytes) {
  Mixer* mixer = static_cast<SdlAudioDevice*>(self)->mixer_.load(std::memory_order_acquire);
  if (!mixer) {
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
    return;
  }
  // A stereo float frame takes 8 bytes: 2048 bytes ask for 256 frames.
  mixer->render(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

std::unique_ptr<AudioEngine> makeDesktopAudio() {
  return std::make_unique<AudioEngine>(std::make_unique<SdlAudioDevice>(),
                                       std::make_unique<DesktopAudioCodecs>());
}

}  // namespace rt::sdl
