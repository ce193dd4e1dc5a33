// Time: the clock the backend drives, timers, delayed calls and per-refresh callbacks.
// Everything here runs on the event thread. The slides that move display objects are the
// display tree's (runtime/display/tweener.h); their curve is slide_curve.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rt {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double nowMs() const = 0;  // monotonic, from the start of the run
};

class Scheduler;

// Cancels its callback when destroyed or cancelled: a screen that holds its subscriptions as
// members can never be called back after it is gone.
class Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&&) noexcept;
  Subscription& operator=(Subscription&&) noexcept;
  ~Subscription();
  void cancel();
  bool active() const;

 private:
  friend class Scheduler;
  Subscription(std::weak_ptr<Scheduler> owner, std::uint64_t id)
      : owner_(std::move(owner)), id_(id) {}
  std::weak_ptr<Scheduler> owner_;
  std::uint64_t id_ = 0;
};

class Scheduler : public std::enable_shared_from_this<Scheduler> {
 public:
  static constexpr double kFrameRate = 60;

  // A scheduler lives in a shared_ptr (subscriptions hold it weakly); the clock outlives it.
  explicit Scheduler(const Clock& clock);
  double now() const { return clock_.nowMs(); }

  [[nodiscard]] Subscription after(double ms, std::function<void()> fn);
  [[nodiscard]] Subscription every(double ms, std::function<void()> fn);
  // Runs fn on every display refresh; while it is there the display keeps refreshing.
  [[nodiscard]] Subscription onFrame(std::function<void()> fn);
  // Runs fn on every display refresh that happens anyway, without asking for refreshes: for
  // watchers that only react to what changed by other means.
  [[nodiscard]] Subscription watchFrames(std::function<void()> fn);

  // Runs due timers and delayed calls in due order, each at most once per due time.
  void runDue();
  // One display refresh: per-refresh callbacks in the order they were added.
  void frame();
  // When the next timer or delayed call is due (infinity when none).
  double nextDue() const;
  // Whether a per-refresh callback asks for refreshes (watchers do not).
  bool wantsRefresh() const;

 private:
  friend class Subscription;
  Subscription addFrameCallback(std::function<void()> fn, bool wantsRefresh);
  void cancel(std::uint64_t id);
  bool active(std::uint64_t id) const;
  struct Impl;
  const Clock& clock_;
  std::shared_ptr<Impl> impl_;
};

// A repeating timer that can be stopped and started again (the banners' change timer).
class Timer {
 public:
  Timer(std::shared_ptr<Scheduler> scheduler, double delayMs, std::function<void()> onTick);
  void start();
  void stop();
  bool running() const { return sub_.active(); }
  double delay() const { return delayMs_; }

 private:
  std::shared_ptr<Scheduler> scheduler_;
  double delayMs_;
  std::function<void()> onTick_;
  Subscription sub_;
};

}  // namespace rt
