/*
 * Builds a Platform whose parts the caller owns, and keeps raw pointers to some of them for
 * turn(), requests() and microphone(), which therefore need makePlatform() to have run first.
 * runFor() alternates ticks with sleeps on a Wake that the network side can cut short. The
 * offscreen renderer stays with the run and draws only for screenshots.
 */
#include "runtime/sdl/scripted_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include <SDL.h>

#include "runtime/headless/fake_midi_input.h"
#include "runtime/headless/virtual_audio_input.h"
#include "runtime/libs/late_backends.h"
#include "runtime/sdl/late_pictures.h"
#include "runtime/sdl/sdl_audio_device.h"
#include "runtime/sdl/sdl_device.h"
#include "runtime/sdl/sdl_renderer.h"
#include "runtime/sdl/ttf_text.h"
#include "runtime/time/steady_clock.h"
#include "runtime/webkit/webkit_webview.h"

#include "tonvika_settings.h"

namespace rt::sdl {

// Joins the network's callback to the sleeping loop. The pending flag remembers a notify() that
// comes before the sleep starts, which a bare condition variable would lose.
struct ScriptedRun::Wake {
  std::mutex mutex;
  std::condition_variable woken;
  bool pending = false;

  void notify() {
    {
      std::lock_guard<std::mutex> hold(mutex);
      pending = true;
    }
    // Notified after the lock is released, so the woken thread need not wait for the mutex.
    woken.notify_one();
  }

  // Sleeps for ms, or until notify() (or an earlier one not yet waited for).
  void sleepFor(double ms) {
    std::unique_lock<std::mutex> hold(mutex);
    woken.wait_for(hold, std::chrono::duration<double, std::milli>(ms), [this] { return pending; });
    // Cleared after a timeout too; several notifications before one sleep count as one.
    pending = false;
  }
};

ScriptedRun::ScriptedRun(const DesktopOptions& options, std::string dataDir)
    : options_(options), dataDir_(std::move(dataDir)) {
  if (options_.assetDir.empty()) options_.assetDir = tonvika::settings::assetDir;
  // No sound card is needed: SDL's dummy driver pulls the mixer at the same pace.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Zero starts no subsystem; the driver variable is set beforehand because SDL reads it when
  // audio starts.
  if (SDL_Init(0) != 0)
    throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
}

ScriptedRun::~ScriptedRun() {
  // Members are destroyed only after this body, so the renderer is released by hand while SDL is
  // still up.
  renderer_.reset();
  SDL_Quit();
}

Platform ScriptedRun::makePlatform() {
  if (device_) throw std::logic_error("ScriptedRun::makePlatform is called once");
  auto device = std::make_unique<SdlDevice>(options_.screenWidth, options_.screenHeight,
                                            [this](const std::string& url) {
                                              browser_.push_back(url);
                                              return true;
                                            });
  networkWake_ = std::make_shared<Wake>();
  libs::CurlHttpOptions network;
  // The callback holds its own share of the Wake, so the Wake lives as long as the callback does.
  network.wakeLoop = [wake = networkWake_] { wake->notify(); };
  auto http = std::make_unique<RecordingHttp>(libs::makeLateCurlHttp(network));
  http_ = http.get();
  // The web view's callback needs a plain pointer, since the owning one is moved into the platform
  // below.
  SdlDevice* deviceSeen = device.get();
  auto webView = std::make_unique<webkit::WebKitWebView>(
      [deviceSeen](const std::string& url) { return deviceSeen->openUrl(url); },
      [](std::string& whyNot) {
        whyNot = "a scripted run has no window";
        return std::unique_ptr<webkit::WebPage>();
      });
  // Takes the web view's address before ownership moves; moving a unique_ptr leaves the object
  // where it is.
  renderer_ = std::make_unique<OffscreenRenderer>(options_.assetDir + "/art", webView.get());
  device_ = device.get();

  Platform platform;
  platform.clock = std::make_unique<SteadyClock>();
  // The microphone takes the clock by reference, so the clock has to be made first.
  auto microphone = std::make_unique<headless::VirtualAudioInput>(*platform.clock);
  microphone_ = microphone.get();
  platform.microphone = std::move(microphone);
  platform.text = std::make_shared<TtfTextEngine>();
  platform.pictures = std::make_unique<LatePictureDecoder>();
  platform.http = std::move(http);
  platform.audio = makeDesktopAudio();
  platform.webView = std::move(webView);
  platform.device = std::move(device);
  platform.stores = std::make_unique<libs::LateSqliteStoreOpener>(dataDir_);
  // The script is the one MIDI keyboard (its `midi` command plays through receive()), no
  // keyboard is plugged in: the run is the same on every machine.
  platform.midi = std::make_unique<headless::FakeMidiInput>();
  platform.assetDir = options_.assetDir;
  return platform;
}

void ScriptedRun::runFor(Runtime& runtime, double ms) {
  // The end is fixed once, so time spent in ticks counts: from 1000 with ms 500, a wake due at
  // 1516 is cut to 1500, and an overdue one gives a sleep of 0.
  const double end = runtime.now() + ms;
  do {
    runtime.tick();
    // The sleep ends early when a transfer's socket is ready or one of libcurl's timers is due.
    networkWake_->sleepFor(std::max(std::min(runtime.nextWakeMs(), end) - runtime.now(), 0.0));
  } while (runtime.now() < end);
  // Handles what fell due during the last sleep; even with ms 0 the runtime ticks twice.
  runtime.tick();
}

void ScriptedRun::turn(Orientation to) { device_->turn(to); }

const std::vector<IssuedRequest>& ScriptedRun::requests() const { return http_->issued(); }

bool ScriptedRun::screenshot(const Stage& stage, const std::string& file) {
  renderer_->render(stage);
  return renderer_->savePng(file);
}

}  // namespace rt::sdl
