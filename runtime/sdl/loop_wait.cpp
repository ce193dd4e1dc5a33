#include "runtime/sdl/loop_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <SDL_syswm.h>

namespace rt::sdl {
namespace {

// Longer sleeps are waits without end: the next event ends them.
constexpr double kLongestTimedWaitMs = 24 * 3600 * 1000.0;

int xConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
#endif
  return -1;
}

bool takeQueued(SDL_Event& event) {
  return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

bool pumpAndTake(SDL_Event& event) {
  // Reads what the X server has sent (which empties Xlib's own queue) and sends our requests.
  SDL_PumpEvents();
  return takeQueued(event);
}

}  // namespace

LoopWait::LoopWait(SDL_Window* window) {
  int connection = xConnection(window);
  if (connection < 0) return;
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ >= 0) connection_ = connection;
}

LoopWait::~LoopWait() {
  if (wake_ >= 0) close(wake_);
}

bool LoopWait::next(double ms, SDL_Event& event) {
  if (!ownWait()) {
    if (ms >= kLongestTimedWaitMs) return SDL_WaitEvent(&event) != 0;
    return SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(std::max(ms, 0.0)))) != 0;
  }
  if (pumpAndTake(event)) return true;
  if (ms <= 0) return false;
  // Woken by post() alone, the event is already on SDL's queue: a pump would only delay it
  // (by some 25 us), and the loop pumps again when it asks for more events.
  bool fromX = sleep(ms);
  return fromX ? pumpAndTake(event) : takeQueued(event);
}

// Until the X connection has input, post() has run, a signal came (SDL turns Ctrl+C into a
// quit event at the next pump) or `ms` have passed; false when only post() woke it.
bool LoopWait::sleep(double ms) {
  pollfd fds[] = {{connection_, POLLIN, 0}, {wake_, POLLIN, 0}};
  timespec timeout{};
  bool timed = ms < kLongestTimedWaitMs;
  if (timed) {
    double ns = std::ceil(ms * 1e6);
    timeout.tv_sec = static_cast<time_t>(ns / 1e9);
    timeout.tv_nsec = static_cast<long>(ns - double(timeout.tv_sec) * 1e9);
  }
  // a timeout or a signal
  if (ppoll(fds, 2, timed ? &timeout : nullptr, nullptr) <= 0) return true;
  std::uint64_t count = 0;
  if (fds[1].revents != 0 && read(wake_, &count, sizeof count) < 0) count = 0;
  return fds[0].revents != 0 || fds[1].revents == 0;
}

void LoopWait::post(SDL_Event event) {
  SDL_PushEvent(&event);
  if (!ownWait()) return;  // SDL's wait wakes for a pushed event by itself
  std::uint64_t one = 1;
  ssize_t written = write(wake_, &one, sizeof one);
  (void)written;  // fails only when the counter is full, which wakes the loop as well
}

}  // namespace rt::sdl
