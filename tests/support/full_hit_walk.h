// The object a touch lands on, found the slow way: every object of the tree on its own, with
// the point taken to it through its whole transform, none passed over. The reference for the
// display tree's hit test, which walks down and passes over what cannot be hit.
#pragma once

#include "runtime/display/display.h"

namespace tonvika::testing {

// Shown itself and through its ancestors, and inside every clip rectangle on its way up.
inline bool shownAndInsideClips(const rt::DisplayObject& o, rt::Point global) {
  for (const rt::DisplayObject* a = &o; a; a = a->parent()) {
    if (!a->visible()) return false;
    if (a->clip() && !a->clip()->contains(a->globalToLocal(global))) return false;
  }
  return true;
}

// In drawing order, so the last one found is the topmost. Objects that take touches are the
// leaves and the containers whose children do not take them apart.
inline void walkEveryObject(rt::DisplayObject& o, rt::Point global, rt::DisplayObject*& found) {
  auto* sprite = dynamic_cast<rt::Sprite*>(&o);
  if (!sprite || !sprite->mouseChildren()) {
    if (o.mouseEnabled() && shownAndInsideClips(o, global) && o.hitsContent(global)) found = &o;
    return;
  }
  for (const rt::DisplayObjectPtr& child : sprite->children())
    walkEveryObject(*child, global, found);
}

inline rt::DisplayObject* fullHitWalk(rt::DisplayObject& root, rt::Point global) {
  rt::DisplayObject* found = nullptr;
  walkEveryObject(root, global, found);
  return found;
}

}  // namespace tonvika::testing
