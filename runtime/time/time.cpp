#include "runtime/time/time.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace rt {

// ---- Subscription ----------------------------------------------------------------------

Subscription::Subscription(Subscription&& other) noexcept
    : owner_(std::move(other.owner_)), id_(other.id_) {
  other.id_ = 0;
}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    cancel();
    owner_ = std::move(other.owner_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

Subscription::~Subscription() { cancel(); }

void Subscription::cancel() {
  if (auto owner = owner_.lock()) owner->cancel(id_);
  owner_.reset();
  id_ = 0;
}

bool Subscription::active() const {
  auto owner = owner_.lock();
  return owner && owner->active(id_);
}

// ---- Scheduler -------------------------------------------------------------------------

struct Scheduler::Impl {
  struct Entry {
    double due = 0;
    double interval = 0;  // 0: a one-shot delayed call
    std::uint64_t order = 0;
    std::shared_ptr<std::function<void()>> fn;
  };
  std::map<std::uint64_t, Entry> timed;                                            // by id
  std::map<std::uint64_t, std::shared_ptr<std::function<void()>>> frameCallbacks;  // by id
  std::set<std::uint64_t> refreshWanters;  // ids of the frame callbacks that ask for refreshes
  std::uint64_t nextId = 1;
  std::uint64_t nextOrder = 1;

  // The timed entry due first (ties: the one scheduled first), among those scheduled before
  // `orderLimit`; 0 when none is due at `now`.
  std::uint64_t firstDue(double now, std::uint64_t orderLimit) const {
    std::uint64_t best = 0;
    const Entry* bestEntry = nullptr;
    for (const auto& [id, e] : timed) {
      if (e.due > now || e.order >= orderLimit) continue;
      if (!bestEntry || e.due < bestEntry->due ||
          (e.due == bestEntry->due && e.order < bestEntry->order)) {
        best = id;
        bestEntry = &e;
      }
    }
    return best;
  }
};

namespace {

constexpr double kMinIntervalMs = 1;  // a zero interval would fire forever within one turn

std::shared_ptr<Scheduler> requireShared(Scheduler& s) {
  auto self = s.weak_from_this().lock();
  if (!self) throw std::logic_error("a Scheduler must be owned by a shared_ptr");
  return self;
}

}  // namespace

Scheduler::Scheduler(const Clock& clock) : clock_(clock), impl_(std::make_shared<Impl>()) {}

Subscription Scheduler::after(double ms, std::function<void()> fn) {
  auto self = requireShared(*this);
  std::uint64_t id = impl_->nextId++;
  impl_->timed[id] = {now() + std::max(0.0, ms), 0, impl_->nextOrder++,
                      std::make_shared<std::function<void()>>(std::move(fn))};
  return Subscription(self, id);
}

Subscription Scheduler::every(double ms, std::function<void()> fn) {
  auto self = requireShared(*this);
  double interval = std::max(kMinIntervalMs, ms);
  std::uint64_t id = impl_->nextId++;
  impl_->timed[id] = {now() + interval, interval, impl_->nextOrder++,
                      std::make_shared<std::function<void()>>(std::move(fn))};
  return Subscription(self, id);
}

Subscription Scheduler::onFrame(std::function<void()> fn) {
  return addFrameCallback(std::move(fn), true);
}

Subscription Scheduler::watchFrames(std::function<void()> fn) {
  return addFrameCallback(std::move(fn), false);
}

Subscription Scheduler::addFrameCallback(std::function<void()> fn, bool wantsRefresh) {
  auto self = requireShared(*this);
  std::uint64_t id = impl_->nextId++;
  impl_->frameCallbacks[id] = std::make_shared<std::function<void()>>(std::move(fn));
  if (wantsRefresh) impl_->refreshWanters.insert(id);
  return Subscription(self, id);
}

// Calls scheduled while this runs wait for the next turn, even when already due, so that a
// callback that schedules itself again cannot hold the event thread. A repeating timer that
// fell behind fires once and resumes on its own beat.
void Scheduler::runDue() {
  auto keep = impl_;
  const double t = now();
  const std::uint64_t orderLimit = impl_->nextOrder;
  while (std::uint64_t id = impl_->firstDue(t, orderLimit)) {
    Impl::Entry& entry = impl_->timed[id];
    auto fn = entry.fn;
    if (entry.interval > 0) {
      double next = entry.due + entry.interval;
      if (next <= t)
        next = entry.due + std::ceil((t - entry.due) / entry.interval) * entry.interval;
      if (next <= t) next += entry.interval;
      entry.due = next;
    } else {
      impl_->timed.erase(id);
    }
    (*fn)();
  }
}

void Scheduler::frame() {
  auto keep = impl_;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> snapshot(
      impl_->frameCallbacks.begin(), impl_->frameCallbacks.end());
  for (const auto& [id, fn] : snapshot) {
    if (impl_->frameCallbacks.count(id)) (*fn)();
  }
}

double Scheduler::nextDue() const {
  double next = std::numeric_limits<double>::infinity();
  for (const auto& [id, e] : impl_->timed) next = std::min(next, e.due);
  return next;
}

bool Scheduler::wantsRefresh() const { return !impl_->refreshWanters.empty(); }

void Scheduler::cancel(std::uint64_t id) {
  impl_->timed.erase(id);
  impl_->frameCallbacks.erase(id);
  impl_->refreshWanters.erase(id);
}

bool Scheduler::active(std::uint64_t id) const {
  return (impl_->timed.count(id) || impl_->frameCallbacks.count(id));
}

// ---- Timer -----------------------------------------------------------------------------

Timer::Timer(std::shared_ptr<Scheduler> scheduler, double delayMs, std::function<void()> onTick)
    : scheduler_(std::move(scheduler)), delayMs_(delayMs), onTick_(std::move(onTick)) {}

// Starting a running timer changes nothing: its beat goes on.
void Timer::start() {
  if (!running()) sub_ = scheduler_->every(delayMs_, onTick_);
}

void Timer::stop() { sub_.cancel(); }

}  // namespace rt
