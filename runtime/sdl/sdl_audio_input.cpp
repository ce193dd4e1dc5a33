#include "runtime/sdl/sdl_audio_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "runtime/sdl/desktop_audio.h"
#include "runtime/sdl/sdl_audio_device.h"

namespace rt::sdl {

SdlAudioInput::SdlAudioInput(SdlAudioDevice& output) : output_(output) {}

SdlAudioInput::~SdlAudioInput() {
  close();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioInput::open() {
  if (status_ == Status::Open) return true;
  if (!openDevice()) {
    status_ = Status::Unavailable;
    return false;
  }
  status_ = Status::Open;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

// The dummy driver that stands in for a missing sound card would capture silence: that is
// no microphone.
bool SdlAudioInput::openDevice() {
  output_.waitUntilOpen();
  const char* why = "no sound card";
  if (!output_.silent()) {
    if (!subsystem_) subsystem_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    SDL_AudioSpec wanted{};
    wanted.freq = kWantedRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = kBlockFrames;
    wanted.callback = &SdlAudioInput::capture;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // The device's own rate is taken as it is: the pitch detector works at any rate.
    device_ = subsystem_ ? SDL_OpenAudioDevice(nullptr, 1, &wanted, &obtained,
                                               SDL_AUDIO_ALLOW_FREQUENCY_CHANGE)
                         : 0;
    if (device_) {
      rate_ = obtained.freq;
      return true;
    }
    why = SDL_GetError();
  }
  if (!std::exchange(reported_, true)) std::fprintf(stderr, "tonvika: no microphone (%s)\n", why);
  return false;
}

void SdlAudioInput::close() {
  if (device_) SDL_CloseAudioDevice(device_);  // waits for the capture thread to end
  device_ = 0;
  Block dropped;
  while (queue_.pop(dropped)) {
  }
  if (status_ == Status::Open) status_ = Status::Closed;
}

void SdlAudioInput::read(std::vector<float>& frames) {
  if (status_ != Status::Open) return;
  drain(frames);
  // SDL marks a device that went away as stopped; what it captured before still counts.
  if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    drain(frames);
    close();
    status_ = Status::Lost;
  }
}

void SdlAudioInput::drain(std::vector<float>& frames) {
  Block block;
  while (queue_.pop(block))
    frames.insert(frames.end(), block.frames.begin(), block.frames.begin() + block.count);
}

// SDL's capture thread: no allocation, lock or wait (the rules of runtime/audio/mixer.h).
void SdlAudioInput::capture(void* self, Uint8* stream, int bytes) {
  auto& input = *static_cast<SdlAudioInput*>(self);
  const auto* samples = reinterpret_cast<const float*>(stream);
  int left = bytes / static_cast<int>(sizeof(float));
  Block block;
  while (left > 0) {
    block.count = std::min(left, kBlockFrames);
    std::memcpy(block.frames.data(), samples,
                sizeof(float) * static_cast<std::size_t>(block.count));
    input.queue_.push(block);  // a full queue drops the block: the event thread has stalled
    samples += block.count;
    left -= block.count;
  }
}

std::unique_ptr<AudioInput> makeDesktopMicrophone(AudioEngine& desktopAudio) {
  auto* output = dynamic_cast<SdlAudioDevice*>(&desktopAudio.device());
  if (!output) throw std::invalid_argument("makeDesktopMicrophone: not the desktop's audio");
  return std::make_unique<SdlAudioInput>(*output);
}

}  // namespace rt::sdl
