/*
 * Plays a mixer through SDL's default output, which a separate thread opens. start() and that
 * thread may finish in either order: both work under lock_, and whichever finds started_ and
 * device_ both set unpauses the device. From then on SDL's audio thread calls pull(), which
 * reaches the mixer through an atomic pointer and takes no lock. stop() joins the opener before it
 * closes anything.
 */
#include "runtime/sdl/sdl_audio_device.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "runtime/audio/mixer.h"
#include "runtime/libs/alsa_messages.h"
#include "runtime/libs/mpg123_vorbis_codecs.h"

namespace rt::sdl {

SdlAudioDevice::SdlAudioDevice() {
  libs::keepAlsaMessagesOffStandardError();
  opener_ = SDL_CreateThread(&SdlAudioDevice::openAny, "tonvika audio opener", this);
  // Without a thread the constructor opens the device itself; opener_ stays null, which
  // SDL_WaitThread ignores.
  if (!opener_) openAny(this);
}

SdlAudioDevice::~SdlAudioDevice() {
  stop();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlAudioDevice::openAny(void* self) {
  auto& device = *static_cast<SdlAudioDevice*>(self);
  SDL_AudioSpec obtained{};
  bool opened = device.open(obtained);
  if (!opened) {
    std::fprintf(stderr, "tonvika: no audio output (%s); playing silently\n", SDL_GetError());
    // SDL counts inits and picks its driver at the first, so the failed attempt is given back
    // before the hint can count.
    if (device.subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device.subsystem_ = false;
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    device.silent_ = true;
    opened = device.open(obtained);
    if (!opened)
      std::fprintf(stderr, "tonvika: not even a silent audio output (%s)\n", SDL_GetError());
  }
  std::lock_guard<std::mutex> hold(device.lock_);
  device.obtained_ = obtained;
  if (device.started_ && device.device_) SDL_PauseAudioDevice(device.device_, 0);
  return 0;
}

bool SdlAudioDevice::waitUntilOpen() {
  // The exchange lets this be called repeatedly: a thread may be joined only once. After the join,
  // silent_ and subsystem_ can be read without the lock.
  SDL_WaitThread(std::exchange(opener_, nullptr), nullptr);
  std::lock_guard<std::mutex> hold(lock_);
  return device_ != 0;
}

bool SdlAudioDevice::silent() {
  waitUntilOpen();
  return silent_;
}

int SdlAudioDevice::bufferFrames() const {
  std::lock_guard<std::mutex> hold(lock_);
  return obtained_.samples > 0 ? obtained_.samples : kWantedFrames;
}

// The device opens paused: the handover in openAny() starts it when start() came first.
bool SdlAudioDevice::open(SDL_AudioSpec& obtained) {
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
  SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  // Locked only after the slow opening, so start() and bufferFrames() need not wait for it.
  std::lock_guard<std::mutex> hold(lock_);
  device_ = device;
  return device != 0;
}

void SdlAudioDevice::start(Mixer& mixer) {
  // Stored before the device is unpaused, so the first pull already finds the mixer.
  mixer_.store(&mixer, std::memory_order_release);
  std::lock_guard<std::mutex> hold(lock_);
  started_ = true;
  if (device_) SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioDevice::stop() {
  waitUntilOpen();
  // Closed before the mixer is cleared, so no render is still running when stop() returns.
  if (device_) SDL_CloseAudioDevice(device_);  // waits for the audio thread to end
  device_ = 0;
  mixer_.store(nullptr, std::memory_order_release);
}

// The audio thread's entry: see the rules at the top of runtime/audio/mixer.h.
void SdlAudioDevice::pull(void* self, Uint8* stream, int bytes) {
  Mixer* mixer = static_cast<SdlAudioDevice*>(self)->mixer_.load(std::memory_order_acquire);
  if (!mixer) {
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
    return;
  }
  // A stereo frame is 8 bytes: 2048 bytes make 256 frames.
  mixer->render(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

// makeDesktopMicrophone() casts the engine's device back to SdlAudioDevice and throws if it is
// another type.
std::unique_ptr<AudioEngine> makeDesktopAudio() {
  return std::make_unique<AudioEngine>(std::make_unique<SdlAudioDevice>(),
                                       std::make_unique<libs::Mpg123VorbisCodecs>());
}

}  // namespace rt::sdl
