// The app's list screen in the desktop's real window, as the window benchmarks drive it: its
// lists answered by the benchmark through a fake HTTP, the desktop's own sound, and a store in
// a folder of its own that goes with it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "runtime/headless/fake_http.h"
#include "runtime/libs/sqlite_store.h"
#include "runtime/runtime.h"
#include "runtime/sdl/desktop.h"
#include "runtime/sdl/sdl_audio_device.h"

#include "shell/app_settings.h"

#include "net/api.h"

#include "browser/list_screen.h"

namespace bench {

class ListScreenWindow {
 public:
  // `embedBase` is where the video page's player is served; the store lives in a temporary
  // folder named after `dataDirName` and the process.
  ListScreenWindow(const rt::sdl::DesktopOptions& options, const std::string& embedBase,
                   const std::string& dataDirName)
      : dir_(std::filesystem::temp_directory_path() /
             (dataDirName + "-" + std::to_string(::getpid()))),
        desktop_(options),
        runtime_(platform()) {
    state_.ref_screenResolutionX = 1080;
    state_.ref_screenResolutionY = 1920;
    state_.ref_resolution = "Wide";
    tonvika::net::setServerBases(state_, "http://127.0.0.1:9/");  // nothing listens there
    tonvika::AppSettings settings;
    settings.path_youtubeEmbed = embedBase;
    screen_ = std::make_unique<tonvika::ListScreen>(runtime_, state_, settings);
    runtime_.stage().addChild(screen_->view());
  }
  ~ListScreenWindow() {
    screen_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ListScreenWindow(const ListScreenWindow&) = delete;
  ListScreenWindow& operator=(const ListScreenWindow&) = delete;

  void run(double ms) {
    rt::Subscription stop = runtime_.scheduler().after(ms, [this] { desktop_.quit(); });
    desktop_.run(runtime_);
  }
  // Turns the loop until `done` holds (checked on every refresh) or `limitMs` has passed.
  void runUntil(const std::function<bool()>& done, double limitMs) {
    rt::Subscription frames = runtime_.scheduler().onFrame([&] {
      if (done()) desktop_.quit();
    });
    run(limitMs);
  }

  rt::sdl::Desktop& desktop() { return desktop_; }
  rt::headless::FakeHttp& http() { return *http_; }
  rt::Runtime& runtime() { return runtime_; }
  tonvika::ListScreen& screen() { return *screen_; }

 private:
  rt::Platform platform() {
    rt::Platform p = desktop_.makePlatform();
    auto http = std::make_unique<rt::headless::FakeHttp>();
    http_ = http.get();
    p.http = std::move(http);
    p.audio = rt::sdl::makeDesktopAudio();
    p.stores = std::make_unique<rt::libs::SqliteStoreOpener>(dir_.string());
    return p;
  }

  std::filesystem::path dir_;
  rt::sdl::Desktop desktop_;
  rt::headless::FakeHttp* http_ = nullptr;
  rt::Runtime runtime_;
  tonvika::AppState state_;
  std::unique_ptr<tonvika::ListScreen> screen_;
};

}  // namespace bench
