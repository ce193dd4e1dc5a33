// Listeners a screen adds to elements of its artwork, removed again when the screen goes: the
// root may keep the screen's view a moment longer, and a touch then must not reach a screen
// that is gone.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/display.h"

namespace tonvika {

class Bindings {
 public:
  Bindings() = default;
  Bindings(const Bindings&) = delete;
  Bindings& operator=(const Bindings&) = delete;
  ~Bindings() {
    for (auto& [target, id] : added_) {
      if (auto object = target.lock()) object->removeListener(id);
    }
  }

  void on(rt::DisplayObject& target, rt::EventType type, std::function<void()> fn) {
    rt::ListenerId id = target.addListener(type, [fn = std::move(fn)](rt::Event&) { fn(); });
    added_.emplace_back(target.weak_from_this(), id);
  }

 private:
  std::vector<std::pair<std::weak_ptr<rt::DisplayObject>, rt::ListenerId>> added_;
};

}  // namespace tonvika
