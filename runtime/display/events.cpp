#include "runtime/display/events.h"


#include <ostream>

#include "runtime/display/display.h"

namespace rt {

// ---- ListenerHandle --------------------------------------------------------------------

ListenerHandle::ListenerHandle(ListenerHandle&& other) noexcept
    : holder_(std::move(other.holder_)), id_(other.id_) {
  other.id_ = 0;
}

ListenerHandle& ListenerHandle::operator=(ListenerHandle&& other) noexcept {
  if (this != &other) {
    remove();
    holder_ = std::move(other.holder_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

void ListenerHandle::remove() {
  if (auto holder = holder_.lock()) holder->removeListener(id_);
  holder_.reset();
  id_ = 0;
}

void PrintTo(EventType value, std::ostream* out) {
  switch (value) {
    case EventType::TouchDown: *out << "TouchDown"; return;
    case EventType::TouchUp: *out << "TouchUp"; return;
    case EventType::TouchMove: *out << "TouchMove"; return;
    case EventType::RollOut: *out << "RollOut"; return;
    case EventType::Wheel: *out << "Wheel"; return;
    case EventType::FocusIn: *out << "FocusIn"; return;
    case EventType::FocusOut: *out << "FocusOut"; return;
    case EventType::Change: *out << "Change"; return;
  }
  *out << "EventType(" << static_cast<int>(value) << ")";
}

}  // namespace rt
