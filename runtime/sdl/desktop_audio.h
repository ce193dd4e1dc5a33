// The desktop's sound, for the program's main: no SDL header comes with it.
#pragma once

#include <memory>

#include "runtime/audio/audio_engine.h"

namespace rt::sdl {

// The app's Audio for the desktop: the SDL audio device, libvorbisfile samples, libmpg123 streams.
std::unique_ptr<AudioEngine> makeDesktopAudio();

}  // namespace rt::sdl
