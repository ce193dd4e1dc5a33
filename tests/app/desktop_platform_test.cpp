// app/desktop_platform: the program on the desktop draws its first frame before the version
// request goes out and before the store's file is opened; the request follows at once.
#include "app/desktop_platform.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <SDL.h>

#include "shell/app_settings.h"
#include "shell/local_store.h"

#include "app/root.h"

namespace {

namespace fs = std::filesystem;

// A loopback port that takes connections and never answers: the content server.
class SilentServer {
 public:
  SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
      ADD_FAILURE() << "no loopback port";
    port_ = ntohs(at.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  bool called() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }

 private:
  int fd_;
  int port_ = 0;
};

TEST(DesktopPlatform, TheFirstFrameComesBeforeTheNetworkAndTheStore) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  const fs::path dataDir =
      fs::temp_directory_path() / ("tonvika-desktop-start-" + std::to_string(::getpid()));
  SilentServer server;
  bool calledAtFirstFrame = true, storeAtFirstFrame = true, calledLater = false;
  {
    tonvika::AppSettings settings = tonvika::withServer(tonvika::AppSettings{}, server.address());
    rt::sdl::DesktopOptions options;
    options.screenWidth = 360;
    options.screenHeight = 640;
    options.zoom = 0.5;
    rt::sdl::Desktop desktop(options);
    rt::Runtime runtime(tonvika::makeDesktopPlatform(desktop, dataDir.string()));
    tonvika::Root root(runtime, settings);
    root.start();
    int frames = 0;
    const double giveUpAt = runtime.now() + 5000;
    desktop.onFrameDrawn([&](double) {
      if (++frames == 1) {
        calledAtFirstFrame = server.called();
        storeAtFirstFrame =
            fs::exists(dataDir / (std::string(tonvika::local_store::kName) + ".sqlite"));
      }
    });
    // The version check's turns keep the loop going until the request has arrived.
    rt::Subscription watch = runtime.scheduler().onFrame([&] {
      calledLater = server.called();
      if (calledLater || runtime.now() > giveUpAt) desktop.quit();
    });
    desktop.run(runtime);
    EXPECT_GE(frames, 1);
  }
  EXPECT_FALSE(calledAtFirstFrame);
  EXPECT_FALSE(storeAtFirstFrame);
  EXPECT_TRUE(calledLater);
  fs::remove_all(dataDir);
}

}  // namespace
