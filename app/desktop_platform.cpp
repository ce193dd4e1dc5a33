/*
 * Assembles the desktop's rt::Platform from the one the desktop makes, adding parts that start
 * late: HTTP is held until the first frame, stores until their first use.
 */
#include "app/desktop_platform.h"

#include <memory>
#include <utility>

#include "runtime/http/held_http.h"
#include "runtime/libs/late_backends.h"
#include "runtime/sdl/desktop_audio.h"
#include "runtime/store/opened_on_first_use.h"

namespace tonvika {

rt::Platform makeDesktopPlatform(rt::sdl::Desktop& desktop, const std::string& dataDir) {
  rt::Platform platform = desktop.makePlatform();
  auto http = std::make_unique<rt::HeldHttp>([wake = desktop.waker()] {
    rt::libs::CurlHttpOptions options;
    options.wakeLoop = wake;
    return rt::libs::makeLateCurlHttp(options);
  });
  // The raw pointer is taken before the move below; moving a unique_ptr leaves its object at the
  // same address.
  desktop.afterFirstFrame([held = http.get()] { held->release(); });
  platform.http = std::move(http);
  std::unique_ptr<rt::AudioEngine> audio = rt::sdl::makeDesktopAudio();
  // Needs *audio, so it comes before audio is moved away.
  platform.microphone = rt::sdl::makeDesktopMicrophone(*audio);
  platform.audio = std::move(audio);
  platform.stores = std::make_unique<rt::OpenedOnFirstUse>(
      std::make_unique<rt::libs::LateSqliteStoreOpener>(dataDir));
  return platform;
}

}  // namespace tonvika
