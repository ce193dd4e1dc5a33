// Where a touch-down lands, known without the hit test: a flat list of rectangles measured from
// the tree for a few objects whose press must act at once (an instrument's keys). A cold walk
// of a few hundred objects costs tens of microseconds on a busy machine; the list is a few
// cache lines.
//
// The targets are children of one holder. The list holds, topmost first, each shown target's
// area in the holder's coordinates, cut to the clip rectangles above it, and the areas of
// whatever else may take a touch over them: the holder's other children and, at every level
// up to the top of its tree, what is stacked above the holder's line. Those are marked as no
// target, so a touch there goes the usual way only. What lies above the holder's screen on
// the stage is checked at each touch instead (the screen must be the stage's topmost child).
//
// The list is measured when asked: whoever moves the targets, or shows or hides something
// over them, measures again.
#pragma once

#include <vector>

#include "runtime/geometry.h"

namespace rt {

class DisplayObject;
class Sprite;
class Stage;

class PressRegions {
 public:
  static constexpr int kNoTarget = -1;
  struct Target {
    const DisplayObject* object = nullptr;  // a child of the holder
    int id = 0;                             // 0 or more
  };

  // The holder and the targets must outlive this list.
  PressRegions(const Sprite& holder, std::vector<Target> targets);

  void measure();
  // The id of the target a touch-down at `global` on `stage` lands on, or kNoTarget: where
  // something else may take it, where the holder's screen is not the topmost or not shown,
  // and within a hair of an area's edge, where the hit test's own arithmetic decides.
  int targetAt(Point global, const Stage& stage) const;
  // Whether the holder is shown and reached by touches all the way up, and its screen is the
  // stage's topmost child.
  bool shownOnTop(const Stage& stage) const;

 private:
  struct Region {
    Rect area;  // in the holder's coordinates
    int id = kNoTarget;
  };
  const Sprite& holder_;
  std::vector<Target> targets_;
  std::vector<Region> regions_;
};

}  // namespace rt
