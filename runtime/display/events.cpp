#include "runtime/display/events.h"

#include <algorithm>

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

// ---- Hit tests -------------------------------------------------------------------------
//
// A walk from the top of the stacking order down, with the point carried into each object's
// own coordinates by that object's one step: hidden objects, and everything they hold, are
// passed over unvisited, and an object's clip rectangle and content rectangle, which cost
// nothing to test, are tested before what it holds and before a shape's outline.

DisplayObject* DisplayObject::hitTestLocal(Point local) {
  return mouseEnabled_ && coversLocal(local) ? this : nullptr;
}

bool DisplayObject::coversLocal(Point local) const {
  return visible_ && clipAllowsLocal(local) && contentBounds().contains(local);
}

namespace {

Point inChild(const DisplayObject& child, Point local) {
  return child.localTransform().invert(local);
}

// The point, a hair wider than rounding: a child whose box it lies on is among those near it
// however the child's own step rounds.
Rect aroundPoint(Point p) {
  constexpr double kHair = 1e-6;
  return {p.x - kHair, p.y - kHair, 2 * kHair, 2 * kHair};
}

}  // namespace

// A point outside the sprite's cached bounds hits none of its children: the walk passes over
// the whole subtree without visiting it. Of a long list only the items near the point are
// visited.
DisplayObject* Sprite::hitTestLocal(Point local) {
  if (!visible() || !clipAllowsLocal(local) || !contentBounds().contains(local)) return nullptr;
  if (!mouseChildren_) return mouseEnabled() && coversLocal(local) ? this : nullptr;
  const Children near = childrenNear(aroundPoint(local));
  for (auto it = near.end(); it != near.begin();) {
    DisplayObject& child = **--it;
    if (!child.visible()) continue;
    if (DisplayObject* hit = child.hitTestLocal(inChild(child, local))) return hit;
  }
  return nullptr;
}

bool Sprite::coversLocal(Point local) const {
  if (!visible() || !clipAllowsLocal(local) || !contentBounds().contains(local)) return false;
  const Children near = childrenNear(aroundPoint(local));
  return std::any_of(near.begin(), near.end(), [local](const DisplayObjectPtr& c) {
    return c->visible() && c->coversLocal(inChild(*c, local));
  });
}

namespace {

bool insideRoundRect(const Rect& r, double radius, Point p) {
  if (!r.contains(p)) return false;
  radius = std::min({radius, r.width / 2, r.height / 2});
  // Only the four corner squares can lie outside the rounded outline.
  double cx = std::clamp(p.x, r.x + radius, r.right() - radius);
  double cy = std::clamp(p.y, r.y + radius, r.bottom() - radius);
  double dx = p.x - cx, dy = p.y - cy;
  return dx * dx + dy * dy <= radius * radius;
}

bool insidePrimitive(const Shape::Primitive& prim, Point p) {
  switch (prim.kind) {
    case Shape::Primitive::Kind::Rect: return prim.rect.contains(p);
    case Shape::Primitive::Kind::RoundRect: return insideRoundRect(prim.rect, prim.radius, p);
    case Shape::Primitive::Kind::Circle: {
      double dx = p.x - (prim.rect.x + prim.radius), dy = p.y - (prim.rect.y + prim.radius);
      return dx * dx + dy * dy <= prim.radius * prim.radius;
    }
  }
  return false;
}

}  // namespace

bool Shape::coversLocal(Point local) const {
  if (!visible() || !clipAllowsLocal(local)) return false;
  return std::any_of(primitives_.begin(), primitives_.end(), [local](const Primitive& p) {
    return p.rect.contains(local) && insidePrimitive(p, local);
  });
}

}  // namespace rt
