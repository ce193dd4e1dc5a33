// The tonvika program's platform on the desktop: the window's parts, libcurl, the SDL sound
// device and the SQLite stores. The first frame needs none of the network or the stores, so
// it is drawn before them, and before their libraries are loaded (runtime/libs/late_backends.h):
// libcurl is set up and the requests made until then go out right after the first frame, and a
// store opens its file when it is first read or written.
#pragma once

#include <string>

#include "runtime/runtime.h"
#include "runtime/sdl/desktop.h"

namespace tonvika {

// Uses the desktop's afterFirstFrame; the stores live in `dataDir`.
rt::Platform makeDesktopPlatform(rt::sdl::Desktop& desktop, const std::string& dataDir);

}  // namespace tonvika
