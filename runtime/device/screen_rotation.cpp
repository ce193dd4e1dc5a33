/*
 * Keeps the hand's orientation and the screen's apart, and funnels every change of the screen
 * through one private step that stores it and then tells the handlers and the listener.
 */
#include "runtime/device/screen_rotation.h"

namespace rt {

bool isSideways(Orientation o) {
  return o == Orientation::RotatedLeft || o == Orientation::RotatedRight;
}

ScreenRotation::ScreenRotation(Orientation held)
    : screen_(held == Orientation::Unknown ? Orientation::Upright : held), held_(screen_) {}

bool ScreenRotation::hold(Orientation to) {
  if (to == Orientation::Unknown) return false;
  held_ = to;
  if (!autoRotate_ || to == screen_) return false;
  turnScreen(to);
  return true;
}

void ScreenRotation::setAutoRotate(bool on) {
  if (!on) {
    lock(screen_);
    return;
  }
  autoRotate_ = true;
  if (held_ != screen_) turnScreen(held_);
}

void ScreenRotation::lock(Orientation to) {
  autoRotate_ = false;
  if (to != Orientation::Unknown && to != screen_) turnScreen(to);
}

void ScreenRotation::turnScreen(Orientation to) {
  // Stored before any callback runs, so a handler that asks screen() already gets the new
  // orientation.
  screen_ = to;
  for (const Handler& fn : screenHandlers_) fn(to);
  if (listener_) listener_(to);
}

}  // namespace rt
