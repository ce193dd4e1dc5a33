// The main loop's turns (the engine's pumps, the restarts of what sounds) on a thread of their
// own, beside the thread that pulls the device's buffers, as the app's event thread runs beside
// its audio thread. The pulling thread hands each turn over and goes on rendering while the turn
// runs; it waits (off its clock) only for the turn before, so that it is never more than one
// turn ahead: as in the app, where the event loop keeps the channels' windows filled and the
// restarts come on time, the mixer never renders a starved stream or voices that have ended.
// Both threads wait by spinning: a thread that slept would find its core's caches taken by
// other work at every turn, and the figure would be the machine's wake-ups, not the mixing.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace bench_audio {

class EventThreadBeside {
 public:
  // `turn` runs on the event thread with the number of buffers pulled when it was handed over.
  explicit EventThreadBeside(std::function<void(long)> turn)
      : turn_(std::move(turn)), thread_([this] { run(); }) {}
  ~EventThreadBeside() {
    drain();
    quit_.store(true, std::memory_order_release);
    thread_.join();
  }
  EventThreadBeside(const EventThreadBeside&) = delete;
  EventThreadBeside& operator=(const EventThreadBeside&) = delete;

  // Pulling thread: the buffers up to `buffers` are pulled. Waits for the turn handed over
  // before, then hands this one over.
  void handOver(long buffers) {
    drain();
    asked_.store(buffers, std::memory_order_release);
  }
  // Pulling thread: waits until every turn handed over is done.
  void drain() const {
    while (done_.load(std::memory_order_acquire) != asked_.load(std::memory_order_relaxed))
      std::this_thread::yield();
  }

 private:
  void run() {
    while (!quit_.load(std::memory_order_acquire)) {
      const long buffers = asked_.load(std::memory_order_acquire);
      if (buffers == done_.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
        continue;
      }
      turn_(buffers);
      done_.store(buffers, std::memory_order_release);
    }
  }

  std::function<void(long)> turn_;
  std::atomic<long> asked_{0};
  std::atomic<long> done_{0};
  std::atomic<bool> quit_{false};
  std::thread thread_;  // last: it starts once everything above is set
};

}  // namespace bench_audio
