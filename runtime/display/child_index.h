// Finds the children of a container near a rectangle without visiting the others, when they
// are laid out along one axis (a list's items, one under the other): a binary search over
// their places instead of a test of each.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "runtime/geometry.h"

namespace rt {

class ChildIndex {
 public:
  // Children from `first` to `last` (excluded), in stacking order.
  struct Span {
    std::size_t first = 0;
    std::size_t last = 0;
  };

  // `boxes[i]`: where child i lies in its parent's coordinates; nothing (or an empty box) when
  // it has nothing there to draw or hit.
  explicit ChildIndex(const std::vector<std::optional<Rect>>& boxes);

  // The children among which lie all those whose box meets `area`, its edges included; every
  // child when their boxes follow no axis. Some in the span may still miss the area.
  Span near(const Rect& area) const;

 private:
  enum class Axis { None, Down, Across };
  std::size_t count_ = 0;
  Axis axis_ = Axis::None;
  std::vector<double> starts_;  // each box's top (left), never less than the one before
  std::vector<double> reach_;   // the furthest bottom (right) of the boxes up to each
};

}  // namespace rt
