// The desktop's sound and microphone, for the program's main: no SDL header comes with it.
#pragma once

#include <memory>

#include "runtime/audio/audio_engine.h"
#include "runtime/audio/audio_input.h"

namespace rt::sdl {

// The app's Audio for the desktop: the SDL audio device, libvorbisfile samples, libmpg123 streams.
std::unique_ptr<AudioEngine> makeDesktopAudio();
// The desktop's microphone, SDL's capture device on the driver of `desktopAudio` (made by
// makeDesktopAudio, and outliving the microphone).
std::unique_ptr<AudioInput> makeDesktopMicrophone(AudioEngine& desktopAudio);

}  // namespace rt::sdl
