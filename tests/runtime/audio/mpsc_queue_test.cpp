// runtime/audio/mpsc_queue: the lock-free queue from MIDI keyboards' threads to the audio
// thread. Bounded; every item of every producer comes out once, each producer's in order.
#include "runtime/audio/mpsc_queue.h"

#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(MpscQueue, FillsUpAndEmptiesInOrder) {
  rt::MpscQueue<int, 4> queue;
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

TEST(MpscQueue, FourThreadsPassEveryItemOnceEachInItsOrder) {
  struct Item {
    int producer;
    std::uint32_t index;
  };
  rt::MpscQueue<Item, 64> queue;
  constexpr int kProducers = 4;
  constexpr std::uint32_t kItems = 50000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (std::uint32_t i = 0; i < kItems;) {
        if (queue.push({p, i})) ++i;
      }
    });
  }
  std::vector<std::uint32_t> next(kProducers, 0);
  for (std::uint64_t taken = 0; taken < std::uint64_t{kProducers} * kItems;) {
    Item item{};
    if (!queue.pop(item)) continue;
    ASSERT_EQ(item.index, next[static_cast<std::size_t>(item.producer)]) << item.producer;
    ++next[static_cast<std::size_t>(item.producer)];
    ++taken;
  }
  for (std::thread& t : producers) t.join();
  Item extra{};
  EXPECT_FALSE(queue.pop(extra));
}

}  // namespace
