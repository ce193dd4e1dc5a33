// Plain geometry value types shared by the display tree, events and backends.
#pragma once

#include <algorithm>
#include <cmath>

namespace rt {

struct Point {
  double x = 0;
  double y = 0;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double right() const { return x + width; }
  double bottom() const { return y + height; }
  bool empty() const { return width <= 0 || height <= 0; }
  bool contains(Point p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
};

// The display tree has no rotation: a transform is a scale followed by a translation.
struct Transform {
  double scaleX = 1;
  double scaleY = 1;
  double tx = 0;
  double ty = 0;

  Point apply(Point p) const { return {p.x * scaleX + tx, p.y * scaleY + ty}; }
  Point invert(Point p) const { return {(p.x - tx) / scaleX, (p.y - ty) / scaleY}; }
  Rect apply(Rect r) const;
  // this after inner: first inner, then this.
  Transform compose(const Transform& inner) const {
    return {scaleX * inner.scaleX, scaleY * inner.scaleY, scaleX * inner.tx + tx,
            scaleY * inner.ty + ty};
  }
};

inline Rect Transform::apply(Rect r) const {
  Point a = apply(Point{r.x, r.y});
  Point b = apply(Point{r.right(), r.bottom()});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Rect unite(const Rect& a, const Rect& b);
Rect intersect(const Rect& a, const Rect& b);

// 0xRRGGBB colour; alpha is separate wherever it matters.
using Color = unsigned int;

}  // namespace rt
