// A touch scroller: scrolls one content container vertically inside a visible area that clips
// its drawing and its touches. A finger that moves up or down more than the hold area drags the
// content; on release it glides on from the finger's speed with a strong, time-based ease-out
// and comes to rest within bounds (its top at the top of the visible area, at most its bottom
// at the bottom; a content that fits does not move). The desktop's mouse wheel scrolls it too.
// The empty space between items takes drags as well (a virtual background), a touch-up that
// ends a drag does not reach the item under the finger, so a scroll is never taken for a tap,
// and a touch on a list still gliding stops it without being a tap either. The pages' long
// texts follow the finger with a lag instead (eased_drag.h).
#pragma once

#include <memory>

#include "runtime/display/display.h"
#include "runtime/time/time.h"

namespace rt {

struct TouchScrollerSettings {
  double holdAreaPx = 7;  // how far a finger may move before a drag starts
  double wheelSpeed = 2;  // wheel lines are multiplied by this (and a line's height)
  bool touchDrag = true;  // the single touch point (the desktop's mouse is a finger)
  bool virtualBackground = true;
};

class TouchScroller {
 public:
  // The content becomes a child of the scroller's view; the view is what its owner places (at
  // 0, 0 in the list holder, above the holder's other children). The scroller lives in a
  // shared_ptr-owned view tree and follows the frames of `scheduler`. Sizes and positions are
  // in the view's units. The content's height is measured again on each touch-down, wheel
  // turn and scrollTo, and whenever its number of children changes, so the bounds follow
  // items added or removed.
  TouchScroller(std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Sprite> content,
                double visibleWidth, double visibleHeight, TouchScrollerSettings settings = {});
  ~TouchScroller();
  TouchScroller(const TouchScroller&) = delete;
  TouchScroller& operator=(const TouchScroller&) = delete;

  const std::shared_ptr<Sprite>& view() const;
  void setVisibleSize(double width, double height);

  // How far the content is scrolled (0: its top at the top of the visible area).
  double scrollPosition() const;
  void scrollTo(double position);  // clamped to the content's bounds
  // True from the moment a touch passes the hold area until the glide after it has ended.
  bool moving() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rt
