// A bounded queue between exactly one producer thread and one consumer thread. Neither side
// ever locks, waits or allocates: push fails when the queue is full, pop when it is empty.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace rt {

template <typename T, std::size_t Capacity>
class SpscQueue {
  static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0,
                "the capacity is a power of two, so that indices wrap with a mask");
  static_assert(std::is_trivially_copyable_v<T>, "items are copied, never constructed");

 public:
  // Producer side.
  bool push(const T& item) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == Capacity) return false;
    items_[tail & kMask] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Producer side: a push now would succeed (the consumer only ever makes more room).
  bool hasRoom() const {
    return tail_.load(std::memory_order_relaxed) - head_.load(std::memory_order_acquire) < Capacity;
  }

  // Consumer side.
  bool pop(T& item) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    item = items_[head & kMask];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

 private:
  static constexpr std::size_t kMask = Capacity - 1;
  // Indices only grow; their difference is the fill. Each lives on its own cache line so the
  // two threads do not slow each other down.
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
  alignas(64) std::array<T, Capacity> items_{};
};

}  // namespace rt
