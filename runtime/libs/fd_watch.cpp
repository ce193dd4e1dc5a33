/*
 * One thread alternates between two sleeps: on the condition variable while the set is empty, and
 * in poll() on a copy of the set, with the mutex released. watch() and the destructor change the
 * state under the mutex, then end whichever sleep the thread is in. A ready descriptor empties the
 * set and calls wake_ unlocked, so the callback may itself call watch().
 */
#include "runtime/libs/fd_watch.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace rt::libs {

FdWatch::FdWatch(std::function<void()> wake) : wake_(std::move(wake)) {
  interrupt_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (interrupt_ < 0)
    throw std::runtime_error("cannot make an eventfd: errno " + std::to_string(errno));
  thread_ = std::thread([this] { run(); });
}

FdWatch::~FdWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    interrupt();
  }
  changed_.notify_one();
  thread_.join();
  close(interrupt_);
}

void FdWatch::watch(std::vector<pollfd> fds) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fds_ = std::move(fds);
    ++generation_;
    interrupt();
  }
  changed_.notify_one();
}

// Under mutex_.
void FdWatch::interrupt() {
  // When false, the thread has yet to copy fds_ and will see the change by itself.
  if (!polling_) return;
  std::uint64_t one = 1;
  ssize_t written = write(interrupt_, &one, sizeof one);
  (void)written;  // only fails when the counter is already set, which interrupts as well
}

void FdWatch::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || !fds_.empty(); });
    if (quit_) return;
    std::vector<pollfd> fds = fds_;
    fds.push_back({interrupt_, POLLIN, 0});
    unsigned generation = generation_;
    polling_ = true;
    lock.unlock();
    int ready = poll(fds.data(), fds.size(), -1);
    std::uint64_t count = 0;
    // Reading resets the counter; left set, it would end every later poll() at once.
    if (fds.back().revents != 0 && read(interrupt_, &count, sizeof count) < 0) count = 0;
    lock.lock();
    polling_ = false;
    bool workReady = ready > 0 && std::any_of(fds.begin(), fds.end() - 1,
                                              [](const pollfd& f) { return f.revents != 0; });
    // If watch() moved the generation from 4 to 5 during the poll, readiness found in set 4 is
    // dropped and set 5 is polled next.
    if (!workReady || generation != generation_) continue;
    fds_.clear();
    lock.unlock();
    wake_();
    lock.lock();
  }
}

}  // namespace rt::libs
