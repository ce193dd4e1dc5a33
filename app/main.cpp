// The tonvika program: the app in a desktop window, or scripted with no window.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/program_options.h"
#include "app/recording_http.h"
#include "app/root.h"
#include "app/script.h"
#include "runtime/sdl/audio_sdl_device.h"
#include "runtime/sdl/curl_http.h"
#include "runtime/sdl/desktop.h"
#include "runtime/sdl/desktop_webview.h"
#include "runtime/sdl/sdl_device.h"
#include "runtime/sdl/sdl_picture_decoder.h"
#include "runtime/sdl/sdl_renderer.h"
#include "runtime/sdl/sqlite_store.h"
#include "runtime/sdl/steady_clock.h"
#include "runtime/sdl/ttf_text.h"
#include "tonvika_settings.h"

namespace {

using namespace tonvika;

int runDesktop(const rt::sdl::DesktopOptions& desktopOptions, const ProgramOptions& options,
               const AppSettings& settings) {
  rt::sdl::DesktopOptions withPlayer = desktopOptions;
  withPlayer.webPageAddress = settings.path_server;
  withPlayer.embedBase = settings.path_youtubeEmbed;
  rt::sdl::Desktop desktop(withPlayer);
  rt::Platform platform = desktop.makePlatform();
  platform.http = std::make_unique<rt::sdl::CurlHttp>();
  platform.audio = rt::sdl::makeDesktopAudio();
  platform.stores = std::make_unique<rt::sdl::SqliteStoreOpener>(options.dataDir);
  rt::Runtime runtime(std::move(platform));
  Root root(runtime, settings);
  root.start();
  return desktop.run(runtime);
}

// A scripted run's app in real time: the main loop turns until the script's time is up,
// sleeping until the next refresh, timer or network event.
class RealTimeHost : public ScriptHost {
 public:
  static constexpr double kMaxSleepMs = 5;

  RealTimeHost(rt::Runtime& runtime, Root& root, rt::sdl::SdlDevice& device, rt::sdl::CurlHttp& curl,
               const RecordingHttp& http, const std::vector<std::string>& browser,
               rt::sdl::OffscreenRenderer& renderer)
      : runtime_(runtime), root_(root), device_(device), curl_(curl), http_(http), browser_(browser),
        renderer_(renderer) {}

  rt::Runtime& runtime() override { return runtime_; }
  Root& root() override { return root_; }

  void run(double ms) override {
    const double end = runtime_.now() + ms;
    do {
      runtime_.tick();
      double sleepMs = std::clamp(std::min(runtime_.nextWakeMs(), end) - runtime_.now(), 0.0, kMaxSleepMs);
      if (curl_.activeTransfers() > 0)
        curl_.wait(static_cast<int>(std::ceil(sleepMs)));
      else
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(sleepMs));
    } while (runtime_.now() < end);
    runtime_.tick();
  }

  void rotate(rt::Orientation to) override { device_.turn(to); }

  nlohmann::json browser() const override { return browser_; }

  nlohmann::json requests() const override {
    nlohmann::json out = nlohmann::json::array();
    for (const IssuedRequest& r : http_.issued()) out.push_back({{"method", r.method}, {"url", r.url}, {"body", r.body}});
    return out;
  }

  bool screenshot(const std::string& file) override {
    renderer_.render(runtime_.stage());
    return renderer_.savePng(file);
  }

 private:
  rt::Runtime& runtime_;
  Root& root_;
  rt::sdl::SdlDevice& device_;
  rt::sdl::CurlHttp& curl_;
  const RecordingHttp& http_;
  const std::vector<std::string>& browser_;
  rt::sdl::OffscreenRenderer& renderer_;
};

int runScriptedApp(std::istream& script, const rt::sdl::DesktopOptions& desktopOptions,
                   const ProgramOptions& options, const AppSettings& settings) {
  std::vector<std::string> browser;  // a scripted run hands nothing to the real browser
  auto device = std::make_unique<rt::sdl::SdlDevice>(
      desktopOptions.screenWidth, desktopOptions.screenHeight, [&browser](const std::string& url) {
        browser.push_back(url);
        return true;
      });
  rt::sdl::SdlDevice& deviceRef = *device;
  auto curl = std::make_unique<rt::sdl::CurlHttp>();
  rt::sdl::CurlHttp& curlRef = *curl;
  auto http = std::make_unique<RecordingHttp>(std::move(curl));
  const RecordingHttp& httpRef = *http;
  auto webView = std::make_unique<rt::sdl::DesktopWebView>(
      [&deviceRef](const std::string& url) { return deviceRef.openUrl(url); },
      [](std::string& whyNot) {
        whyNot = "a scripted run has no window";
        return std::unique_ptr<rt::sdl::WebPage>();
      });
  rt::sdl::OffscreenRenderer renderer(std::string(settings::assetDir) + "/art", webView.get());

  rt::Platform platform;
  platform.clock = std::make_unique<rt::sdl::SteadyClock>();
  platform.text = std::make_shared<rt::sdl::TtfTextEngine>();
  platform.pictures = std::make_unique<rt::sdl::SdlPictureDecoder>();
  platform.http = std::move(http);
  platform.audio = rt::sdl::makeDesktopAudio();
  platform.webView = std::move(webView);
  platform.device = std::move(device);
  platform.stores = std::make_unique<rt::sdl::SqliteStoreOpener>(options.dataDir);
  platform.assetDir = settings::assetDir;
  rt::Runtime runtime(std::move(platform));
  deviceRef.setScreenTurnHook([&runtime, &deviceRef](rt::Orientation) {
    runtime.stage().resize(deviceRef.screenWidth(), deviceRef.screenHeight());
  });

  Root root(runtime, settings);
  root.start();
  RealTimeHost host(runtime, root, deviceRef, curlRef, httpRef, browser, renderer);
  ScriptRunner runner(host, std::cout);
  std::string error;
  int status = runner.run(script, error);
  if (status != 0) std::cerr << "tonvika: " << error << '\n';
  return status;
}

int runScript(const rt::sdl::DesktopOptions& desktopOptions, const ProgramOptions& options,
              const AppSettings& settings) {
  // No sound card is needed: SDL's dummy driver pulls the mixer at the same pace.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(0) != 0) throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
  int status = 0;
  if (options.script == "-") {
    status = runScriptedApp(std::cin, desktopOptions, options, settings);
  } else {
    std::ifstream file(options.script);
    if (!file) {
      std::cerr << "tonvika: cannot read the script " << options.script << '\n';
      status = 2;
    } else {
      status = runScriptedApp(file, desktopOptions, options, settings);
    }
  }
  SDL_Quit();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  ProgramOptions options;
  rt::sdl::DesktopOptions desktopOptions;
  std::optional<std::string> error = takeProgramOptions(args, options);
  if (!error) error = rt::sdl::takeDesktopOptions(args, desktopOptions);
  if (!error && !args.empty()) error = "unknown option " + args.front() + " (see --help)";
  if (error) {
    std::cerr << "tonvika: " << *error << '\n';
    return 2;
  }
  if (options.help) {
    std::cout << usage();
    return 0;
  }
  if (options.dataDir.empty()) options.dataDir = defaultDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  AppSettings settings;
  if (!options.server.empty()) settings = withServer(settings, options.server);
  if (!options.embed.empty()) settings.path_youtubeEmbed = options.embed;
  try {
    return options.scripted ? runScript(desktopOptions, options, settings)
                            : runDesktop(desktopOptions, options, settings);
  } catch (const std::exception& e) {
    std::cerr << "tonvika: " << e.what() << '\n';
    return 1;
  }
}
