// How the device is held and which way its screen is turned. The screen follows the hand while
// automatic rotation is on; switched on again, it catches up with the hand at once, as a phone's
// does. With rotation off the app may still turn the screen itself (a screen that must be read
// upright, whatever the hand does). Every backend drives this one machine: the desktop from its
// turn keys, the tests' fake from the test, a phone from its sensor.
#pragma once

#include <functional>
#include <vector>

#include "runtime/geometry.h"

namespace rt {

enum class Orientation { Upright, UpsideDown, RotatedLeft, RotatedRight, Unknown };
bool isSideways(Orientation o);

class ScreenRotation {
 public:
  using Handler = std::function<void(Orientation)>;

  // The screen of a device held `held`; a held Unknown starts upright.
  explicit ScreenRotation(Orientation held = Orientation::Upright);

  Orientation screen() const { return screen_; }
  Orientation held() const { return held_; }
  bool autoRotate() const { return autoRotate_; }

  // The user turns the device. Unknown (flat on a table) is no new way of holding it: the last
  // known one stays. Returns whether the screen turned.
  bool hold(Orientation to);
  // Off keeps the screen as it is; on again turns it to the hand.
  void setAutoRotate(bool on);
  // Automatic rotation off, with the screen turned `to` (at once, when it is turned otherwise);
  // the hand is still followed, so switching rotation on again catches up with it.
  void lock(Orientation to);

  // Run on every turn of the screen, in the order added, before the listener: the window and
  // the stage take the new screen size there. Their owners outlive the machine.
  void addScreenHandler(Handler fn) { screenHandlers_.push_back(std::move(fn)); }
  // The app's listener, which hears of a turn once everything has its new size.
  void setListener(Handler fn) { listener_ = std::move(fn); }

 private:
  void turnScreen(Orientation to);
  Orientation screen_;
  Orientation held_;
  bool autoRotate_ = true;
  std::vector<Handler> screenHandlers_;
  Handler listener_;
};

}  // namespace rt
