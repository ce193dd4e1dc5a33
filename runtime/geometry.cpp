/*
 * Unites and intersects rectangles, treating one without area as nothing.
 */
#include "runtime/geometry.h"

namespace rt {

Rect unite(const Rect& a, const Rect& b) {
  // An empty rect must not stretch the union to its corner.
  if (a.empty()) return b;
  if (b.empty()) return a;
  double left = std::min(a.x, b.x);
  double top = std::min(a.y, b.y);
  return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

Rect intersect(const Rect& a, const Rect& b) {
  double left = std::max(a.x, b.x);
  double top = std::max(a.y, b.y);
  double right = std::min(a.right(), b.right());
  double bottom = std::min(a.bottom(), b.bottom());
  // Spans 0 to 10 and 10 to 20 only touch: empty, too.
  if (right <= left || bottom <= top) return {left, top, 0, 0};
  return {left, top, right - left, bottom - top};
}

}  // namespace rt
