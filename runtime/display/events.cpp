#include "runtime/display/events.h"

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

}  // namespace rt
