// The display tree's slides: a display object's property (or any number) moved along the
// standard slide curve (runtime/time/slide_curve.h), one step per display refresh.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/display/display.h"
#include "runtime/time/time.h"

namespace rt {

// Runs slides on every display refresh. A new slide of the same target and property takes
// over the running one (whose completion callback then never runs). A slide whose display
// object has been destroyed ends without calling back.
class Tweener {
 public:
  explicit Tweener(std::shared_ptr<Scheduler> scheduler);
  ~Tweener();

  void slide(const DisplayObjectPtr& target, Property property, double from, double to,
             double ms = 1000, std::function<void()> onComplete = {});
  // Any numeric property: `key` identifies the target (it must stay valid while the slide
  // runs or be cancelled with cancel(key, property)), `set` receives each value.
  void slide(const void* key, const std::string& property, std::function<void(double)> set,
             double from, double to, double ms = 1000, std::function<void()> onComplete = {});
  void cancel(const void* key, const std::string& property);
  bool running(const void* key, const std::string& property) const;

  void update();  // called once per display refresh while a slide runs

 private:
  void followFrames();  // refreshes are asked for only while slides run
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Subscription frameSub_;
};

}  // namespace rt
