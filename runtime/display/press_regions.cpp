#include "runtime/display/press_regions.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "runtime/display/stage.h"

namespace rt {

namespace {

// A point carried down the tree step by step (the hit test) and one carried by the whole
// transform at once (here) differ by rounding, far below this, in the holder's units.
constexpr double kEdgeMargin = 1e-3;

Rect grown(const Rect& r, double by) {
  return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// Whether anything of the object may take a touch, by the hit test's own rule.
bool takesTouches(const DisplayObject& o) {
  if (!o.visible()) return false;
  const auto* sprite = dynamic_cast<const Sprite*>(&o);
  if (!sprite || !sprite->mouseChildren()) return o.mouseEnabled();
  const auto& children = sprite->children();
  return std::any_of(children.begin(), children.end(),
                     [](const DisplayObjectPtr& child) { return takesTouches(*child); });
}

// A rectangle in the own coordinates of `from`, in those of `to` (the same tree).
Rect carried(const Rect& r, const DisplayObject& from, const DisplayObject& to) {
  Transform up = from.transformTo(nullptr), down = to.transformTo(nullptr);
  Point a = down.invert(up.apply(Point{r.x, r.y}));
  Point b = down.invert(up.apply(Point{r.right(), r.bottom()}));
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

}  // namespace

PressRegions::PressRegions(const Sprite& holder, std::vector<Target> targets)
    : holder_(holder), targets_(std::move(targets)) {}

void PressRegions::measure() {
  regions_.clear();
  // What of the holder can be touched at all: the inside of every clip rectangle above it.
  std::optional<Rect> inside;
  for (const DisplayObject* o = &holder_; o; o = o->parent()) {
    if (!o->clip()) continue;
    Rect clip = carried(*o->clip(), *o, holder_);
    inside = inside ? intersect(*inside, clip) : clip;
  }
  auto add = [&](Rect area, int id) {
    if (inside) area = intersect(area, *inside);
    if (!area.empty()) regions_.push_back({area, id});
  };
  // No target where anything of `o` may take a touch: each object that takes touches as a
  // whole, by its bounds.
  std::function<void(const DisplayObject&)> cover = [&](const DisplayObject& o) {
    if (!takesTouches(o)) return;
    const auto* sprite = dynamic_cast<const Sprite*>(&o);
    if (sprite && sprite->mouseChildren()) {
      for (const DisplayObjectPtr& child : sprite->children()) cover(*child);
    } else if (o.parent()) {
      add(carried(o.boundsIn(o.parent()), *o.parent(), holder_), kNoTarget);
    }
  };
  // What is stacked above the holder's line, at every level up to the top, then the holder's
  // own children from the topmost down.
  for (const DisplayObject* o = &holder_; o->parent(); o = o->parent()) {
    const auto& siblings = o->parent()->children();
    for (auto it = siblings.rbegin(); it != siblings.rend() && it->get() != o; ++it) cover(**it);
  }
  const auto& children = holder_.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const DisplayObject& child = **it;
    auto target = std::find_if(targets_.begin(), targets_.end(),
                               [&](const Target& t) { return t.object == &child; });
    if (target == targets_.end())
      cover(child);
    else if (takesTouches(child))
      add(child.boundsIn(&holder_), target->id);
  }
}

// Shown and reached by touches all the way up, and nothing on the stage above its screen.
bool PressRegions::shownOnTop(const Stage& stage) const {
  if (!holder_.mouseChildren()) return false;
  const DisplayObject* o = &holder_;
  for (; o->parent() != &stage; o = o->parent()) {
    if (!o->parent() || !o->visible() || !o->parent()->mouseChildren()) return false;
  }
  return o->visible() && stage.mouseChildren() && stage.children().back().get() == o;
}

int PressRegions::targetAt(Point global, const Stage& stage) const {
  if (regions_.empty() || !shownOnTop(stage)) return kNoTarget;
  Point local = holder_.globalToLocal(global);
  for (const Region& region : regions_) {
    if (!grown(region.area, kEdgeMargin).contains(local)) continue;
    return grown(region.area, -kEdgeMargin).contains(local) ? region.id : kNoTarget;
  }
  return kNoTarget;
}

}  // namespace rt
