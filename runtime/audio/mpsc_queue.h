// A bounded queue from any number of producer threads to one consumer thread. No side ever
// locks, waits or allocates: push fails when the queue is full, pop when the next item is not
// there yet. Each cell carries a sequence number that says whose turn it is: a producer takes
// a place by moving the tail on, writes the item and then hands the cell to the consumer. An
// item pushed after another has been pushed (seen by the pusher) comes out after it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace rt {

template <typename T, std::size_t Capacity>
class MpscQueue {
  static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0,
                "the capacity is a power of two, so that indices wrap with a mask");
  static_assert(std::is_trivially_copyable_v<T>, "items are copied, never constructed");

 public:
  MpscQueue() {
    for (std::size_t i = 0; i < Capacity; ++i)
      cells_[i].sequence.store(i, std::memory_order_relaxed);
  }
  MpscQueue(const MpscQueue&) = delete;
  MpscQueue& operator=(const MpscQueue&) = delete;

  // Any thread.
  bool push(const T& item) {
    std::size_t place = tail_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[place & kMask];
      const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
      if (sequence == place) {
        // Free for this place: the producer that moves the tail on owns it.
        if (tail_.compare_exchange_weak(place, place + 1, std::memory_order_relaxed)) {
          cell.item = item;
          cell.sequence.store(place + 1, std::memory_order_release);
          return true;
        }
      } else if (sequence < place) {
        return false;  // the consumer has not taken this cell's item of the last round
      } else {
        place = tail_.load(std::memory_order_relaxed);  // another producer took it
      }
    }
  }

  // The consumer thread. An item whose producer is still writing it waits for the next call,
  // and so do the items behind it.
  bool pop(T& item) {
    Cell& cell = cells_[head_ & kMask];
    if (cell.sequence.load(std::memory_order_acquire) != head_ + 1) return false;
    item = cell.item;
    cell.sequence.store(head_ + Capacity, std::memory_order_release);
    ++head_;
    return true;
  }

 private:
  static constexpr std::size_t kMask = Capacity - 1;
  struct alignas(64) Cell {
    std::atomic<std::size_t> sequence{0};
    T item{};
  };
  alignas(64) std::atomic<std::size_t> tail_{0};
  alignas(64) std::size_t head_ = 0;  // the consumer's
  std::array<Cell, Capacity> cells_{};
};

}  // namespace rt
