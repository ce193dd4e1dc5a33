// Events of the display tree: touches, keys, focus and text input.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "runtime/geometry.h"

namespace rt {

class DisplayObject;

enum class EventType {
  TouchDown,  // bubbles from the topmost hit object
  TouchUp,    // bubbles from the topmost object under the released touch
  TouchMove,  // the held touch moved: bubbles along the path fixed at its touch-down, so the
              // object touched hears it even once the finger has left it
  RollOut,    // the held touch left the object (sent to each object it left; does not bubble)
  Wheel,      // the desktop's mouse wheel: bubbles from the topmost object under the pointer
  FocusIn,    // a text field took the input focus
  FocusOut,   // a text field lost it
  Change,     // an editable text field's text was changed by typing
};
struct Event {
  EventType type = EventType::TouchDown;
  Point stagePos;                          // touch position in stage pixels
  Point localPos;                          // the same in currentTarget's own coordinates
  double wheelLines = 0;                   // Wheel: lines turned, positive towards the user
  DisplayObject* target = nullptr;         // where the event started (not owned)
  DisplayObject* currentTarget = nullptr;  // whose listener runs now (not owned)
  // TouchDown: the id of the press target whose early action has run (Stage::
  // publishPressTargets), -1 for none.
  int pressedAhead = -1;
  bool propagationStopped = false;

  void stopPropagation() { propagationStopped = true; }
};

using Listener = std::function<void(Event&)>;
using ListenerId = std::uint64_t;

// Removes its listener when destroyed: an owner that keeps the handles of the listeners it
// added is never called back once it is gone. The handle knows the object that holds the
// listener only weakly, so it may outlive it, and it may be dropped by the listener itself
// while that runs.
class ListenerHandle {
 public:
  ListenerHandle() = default;
  ListenerHandle(ListenerHandle&& other) noexcept;
  ListenerHandle& operator=(ListenerHandle&& other) noexcept;
  ~ListenerHandle() { remove(); }
  void remove();

 private:
  friend class DisplayObject;
  ListenerHandle(std::weak_ptr<DisplayObject> holder, ListenerId id)
      : holder_(std::move(holder)), id_(id) {}
  std::weak_ptr<DisplayObject> holder_;
  ListenerId id_ = 0;
};

// Key codes are the app's: letters 65..90, digits 48..57, keypad 96..105, Backspace 8,
// Enter 13, Shift 16, Ctrl 17, Escape 27, Space 32, Num Lock 144, F12 123.
struct KeyEvent {
  int keyCode = 0;
  std::uint32_t charCode = 0;  // the Unicode character the key produced, 0 for none
  bool shift = false;
  bool ctrl = false;
  // Key-down: the id of the press target whose early action has run for it (Stage::
  // keyDownAhead), -1 for none.
  int pressedAhead = -1;
};

using KeyListener = std::function<void(const KeyEvent&)>;

}  // namespace rt
