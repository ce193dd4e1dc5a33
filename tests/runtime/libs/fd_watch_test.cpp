// runtime/libs/fd_watch: waking the desktop's loop for another library's descriptors, on pipes.
#include "runtime/libs/fd_watch.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  void put() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
  void take() {
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
  }
  pollfd readable() const { return {fds[0], POLLIN, 0}; }
  int fds[2] = {-1, -1};
};

struct FdWatchTest : testing::Test {
  // Waits up to 2 s for `n` wakes.
  bool woken(int n) {
    for (auto end = std::chrono::steady_clock::now() + 2s; wakes < n;) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  std::atomic<int> wakes{0};
  rt::libs::FdWatch watch{[this] { ++wakes; }};
};

TEST_F(FdWatchTest, WakesOnceWhenADescriptorIsReadyUntilWatchedAgain) {
  Pipe a, b;
  watch.watch({a.readable(), b.readable()});
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(wakes, 0);  // nothing ready yet
  b.put();
  ASSERT_TRUE(woken(1));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(wakes, 1);  // still readable, but the loop has not done the work yet
  b.take();
  watch.watch({a.readable(), b.readable()});
  a.put();
  EXPECT_TRUE(woken(2));
}

TEST_F(FdWatchTest, ANewSetReplacesTheOneBefore) {
  Pipe old, now;
  watch.watch({old.readable()});
  std::this_thread::sleep_for(20ms);  // the thread polls the old set
  watch.watch({now.readable()});
  old.put();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(wakes, 0);
  watch.watch({});
  now.put();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(wakes, 0);  // an empty set watches nothing
  watch.watch({now.readable()});
  EXPECT_TRUE(woken(1));  // ready already when watched
}

}  // namespace
