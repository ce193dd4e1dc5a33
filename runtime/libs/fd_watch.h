// Wakes a sleeping event loop when one of a set of file descriptors is ready, from a thread of
// its own, so that the loop can sleep in its own wait (SDL's) while another library's work
// waits on descriptors. After a wake it watches nothing until the next watch(): the loop does
// the work first, so a descriptor that stays ready cannot make the thread spin.
#pragma once

#include <poll.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rt::libs {

class FdWatch {
 public:
  // `wake` is called from the watch's thread.
  explicit FdWatch(std::function<void()> wake);
  ~FdWatch();
  FdWatch(const FdWatch&) = delete;
  FdWatch& operator=(const FdWatch&) = delete;

  // Watches these descriptors (poll()'s events) from now on, in place of the ones before; an
  // empty set watches nothing.
  void watch(std::vector<pollfd> fds);

 private:
  void run();
  void interrupt();

  std::function<void()> wake_;
  int interrupt_ = -1;  // an eventfd that ends the thread's poll() when the set changes
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<pollfd> fds_;  // under mutex_, like the flags
  unsigned generation_ = 0;  // counts watch() calls, so a poll of an old set does not wake
  bool polling_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace rt::libs
