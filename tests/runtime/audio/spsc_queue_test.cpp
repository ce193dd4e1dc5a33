// runtime/audio/spsc_queue: the lock-free queue between the event and audio threads.
// Bounded and in order, with one producer and one consumer.
#include "runtime/audio/spsc_queue.h"

#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(SpscQueue, FillsUpAndEmptiesInOrder) {
  rt::SpscQueue<int, 4> queue;
  int item = 0;
  EXPECT_FALSE(queue.pop(item));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.push(i));
  EXPECT_FALSE(queue.push(99));
  for (int round = 0; round < 10; ++round) {  // indices wrap around many times
    ASSERT_TRUE(queue.pop(item));
    EXPECT_EQ(item, round);
    EXPECT_TRUE(queue.push(round + 4));
  }
}

TEST(SpscQueue, TwoThreadsPassEveryItemOnceInOrder) {
  rt::SpscQueue<std::uint64_t, 64> queue;
  constexpr std::uint64_t kItems = 200000;
  std::thread producer([&] {
    for (std::uint64_t i = 0; i < kItems;) {
      if (queue.push(i)) {
        ++i;
      } else {
        std::this_thread::yield();
      }
    }
  });
  std::uint64_t expected = 0;
  std::uint64_t outOfOrder = 0;
  while (expected < kItems) {
    std::uint64_t item = 0;
    if (queue.pop(item)) {
      if (item != expected) ++outOfOrder;
      ++expected;
    } else {
      std::this_thread::yield();
    }
  }
  producer.join();
  EXPECT_EQ(outOfOrder, 0u);
}

}  // namespace
