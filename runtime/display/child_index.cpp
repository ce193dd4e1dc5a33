#include "runtime/display/child_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rt {

namespace {

constexpr double kNowhere = -std::numeric_limits<double>::infinity();

bool shows(const std::optional<Rect>& box) { return box && !box->empty(); }

bool finite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

// How far the starts of the boxes that show spread along an axis (`start` of a box), when
// they follow one another along it; nothing when they do not.
template <class Start>
std::optional<double> spreadInOrder(const std::vector<std::optional<Rect>>& boxes, Start start) {
  double first = kNowhere, before = kNowhere;
  for (const auto& box : boxes) {
    if (!shows(box)) continue;
    const double s = start(*box);
    if (s < before) return std::nullopt;
    if (first == kNowhere) first = s;
    before = s;
  }
  return first == kNowhere ? 0 : before - first;
}

}  // namespace

// The axis is the one along which the boxes follow one another; of a row or column whose
// boxes all start level across, the one along which they spread.
ChildIndex::ChildIndex(const std::vector<std::optional<Rect>>& boxes) : count_(boxes.size()) {
  if (!std::all_of(boxes.begin(), boxes.end(),
                   [](const std::optional<Rect>& box) { return !box || finite(*box); }))
    return;
  const std::optional<double> down = spreadInOrder(boxes, [](const Rect& r) { return r.y; });
  const std::optional<double> across = spreadInOrder(boxes, [](const Rect& r) { return r.x; });
  if (down && (!across || *down >= *across))
    axis_ = Axis::Down;
  else if (across)
    axis_ = Axis::Across;
  else
    return;
  const bool alongY = axis_ == Axis::Down;
  starts_.reserve(count_);
  reach_.reserve(count_);
  double start = kNowhere, reach = kNowhere;
  for (const auto& box : boxes) {
    // A child that shows nothing keeps the order where it stands and reaches nowhere.
    if (shows(box)) {
      start = alongY ? box->y : box->x;
      reach = std::max(reach, alongY ? box->bottom() : box->right());
    }
    starts_.push_back(start);
    reach_.push_back(reach);
  }
}

// The first child that reaches the area's start, up to the first that starts past its end:
// the reaches only grow, as the starts do.
ChildIndex::Span ChildIndex::near(const Rect& area) const {
  if (axis_ == Axis::None) return {0, count_};
  const bool down = axis_ == Axis::Down;
  const double from = down ? area.y : area.x;
  const double to = down ? area.bottom() : area.right();
  if (std::isnan(from) || std::isnan(to)) return {0, count_};
  const auto first = std::lower_bound(reach_.begin(), reach_.end(), from) - reach_.begin();
  const auto last = std::upper_bound(starts_.begin(), starts_.end(), to) - starts_.begin();
  if (first >= last) return {0, 0};
  return {std::size_t(first), std::size_t(last)};
}

}  // namespace rt
