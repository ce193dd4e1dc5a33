/*
 * Moves numbers along the slide curve, one step per display refresh. Running slides sit in one
 * list, at most one per key and property, and the frame subscription is kept only while that list
 * has entries. Starting a slide lists it and sets its first value at once; update() then steps the
 * list and ends slides whose time is up. Setters and completion callbacks can change the list
 * while it is worked on, so the order of erasing and calling matters.
 */
#include "runtime/display/tweener.h"

#include <algorithm>
#include <vector>

#include "runtime/time/slide_curve.h"

namespace rt {

struct Tweener::Impl {
  struct Slide {
    const void* key;
    std::string property;
    std::function<void(double)> set;
    std::function<bool()> targetAlive;  // empty: the caller keeps the target valid
    double from, to, startMs, durationMs;
    std::function<void()> onComplete;
  };
  std::shared_ptr<Scheduler> scheduler;
  std::vector<std::shared_ptr<Slide>> slides;

  auto find(const void* key, const std::string& property) {
    return std::find_if(slides.begin(), slides.end(), [&](const std::shared_ptr<Slide>& s) {
      return s->key == key && s->property == property;
    });
  }
  // Compares the slide itself, not its key and property, so a slide that has been taken over is
  // not mistaken for its successor.
  bool has(const std::shared_ptr<Slide>& slide) const {
    return std::find(slides.begin(), slides.end(), slide) != slides.end();
  }
};

namespace {

// Frame times are sums of 1/60 s steps: a slide that has run its duration up to rounding
// counts as done.
constexpr double kTimeEpsilonMs = 1e-6;

}  // namespace

Tweener::Tweener(std::shared_ptr<Scheduler> scheduler) : impl_(std::make_unique<Impl>()) {
  impl_->scheduler = std::move(scheduler);
}

void Tweener::followFrames() {
  if (impl_->slides.empty())
    frameSub_.cancel();
  else if (!frameSub_.active())
    frameSub_ = impl_->scheduler->onFrame([this] { update(); });
}

// Stands here because unique_ptr needs the complete Impl to destroy it.
Tweener::~Tweener() = default;

void Tweener::slide(const DisplayObjectPtr& target, Property property, double from, double to,
                    double ms, std::function<void()> onComplete) {
  std::weak_ptr<DisplayObject> weak = target;
  slide(
      target.get(), propertyName(property),
      [weak, property](double v) {
        if (auto t = weak.lock()) t->setProperty(property, v);
      },
      from, to, ms, std::move(onComplete));
  // Without this check the slide of a destroyed object would run out its time and call onComplete.
  impl_->slides.back()->targetAlive = [weak] { return !weak.expired(); };
}

void Tweener::slide(const void* key, const std::string& property, std::function<void(double)> set,
                    double from, double to, double ms, std::function<void()> onComplete) {
  auto running = impl_->find(key, property);
  if (running != impl_->slides.end()) impl_->slides.erase(running);
  auto slide = std::make_shared<Impl::Slide>(Impl::Slide{key,
                                                         property,
                                                         std::move(set),
                                                         {},
                                                         from,
                                                         to,
                                                         impl_->scheduler->now(),
                                                         ms,
                                                         std::move(onComplete)});
  impl_->slides.push_back(slide);
  followFrames();
  // Comes last because the setter may cancel or replace this very slide; the local pointer keeps
  // it alive through the call.
  slide->set(from);
}

void Tweener::cancel(const void* key, const std::string& property) {
  auto it = impl_->find(key, property);
  if (it != impl_->slides.end()) impl_->slides.erase(it);
  followFrames();
}

bool Tweener::running(const void* key, const std::string& property) const {
  return impl_->find(key, property) != impl_->slides.end();
}

// Setters and completion callbacks may start, take over or cancel slides: work on a
// snapshot and skip slides that are gone by their turn.
void Tweener::update() {
  const double now = impl_->scheduler->now();
  auto snapshot = impl_->slides;
  for (const auto& slide : snapshot) {
    if (!impl_->has(slide)) continue;
    if (slide->targetAlive && !slide->targetAlive()) {  // its screen went with it
      impl_->slides.erase(std::find(impl_->slides.begin(), impl_->slides.end(), slide));
      continue;
    }
    double t = now - slide->startMs;
    // With 1000 ms, t = 999.9999999 is already done and gets exactly `to`. A duration of zero is
    // done on its first step, so slideValue is not asked to divide time by it.
    bool done = t >= slide->durationMs - kTimeEpsilonMs;
    slide->set(done ? slide->to : slideValue(slide->from, slide->to, t, slide->durationMs));
    if (!done || !impl_->has(slide)) continue;
    // Searched afresh, since the setter may have changed the list, and erased before onComplete,
    // which may thus start the same slide again.
    impl_->slides.erase(std::find(impl_->slides.begin(), impl_->slides.end(), slide));
    if (slide->onComplete) slide->onComplete();
  }
  followFrames();
}

}  // namespace rt
