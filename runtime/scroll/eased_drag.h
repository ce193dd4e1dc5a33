// A drag that eases: the content container follows the finger vertically with a lag, glides
// on to the last target once the finger lifts, and stays between its top position (y 0) and
// the lowest y at which its end meets the foot of the visible area; content that fits does not
// move; the lowest y is worked out from the content's height on each touch-down. Touches on
// the content's children reach them as well (a list's items keep their taps). The lag is "a
// share of the way on every display refresh at 60 Hz", worked out from the time between
// refreshes, so the glide is the same at any refresh rate. The drag watches the
// refreshes only while the content moves: a still page costs nothing. The lists scroll with
// the touch scroller instead (touch_scroller.h): a hold area, momentum and the wheel.
#pragma once

#include <memory>

#include "runtime/runtime.h"

namespace rt {

// Where a position easing toward `goal` is after `elapsedMs`, when it covers 1 / divisor of
// the remaining way on each 60 Hz refresh.
double easeToward(double y, double goal, double divisor, double elapsedMs);

class EasedDrag {
 public:
  // `content` is dragged; touch points are read in `space`, the content's parent's coordinates.
  // The visible area is `visibleHeight` high (dragHeighTexto).
  EasedDrag(Runtime& runtime, std::shared_ptr<Sprite> content, const DisplayObject& space,
            double divisor, double visibleHeight);
  EasedDrag(const EasedDrag&) = delete;
  EasedDrag& operator=(const EasedDrag&) = delete;

  // The content has changed: its lowest y follows its new height, and it glides back to its top.
  void resetToTop();
  double lowestY() const { return lowest_; }  // dragUpTexto
  double visibleHeight() const { return visibleHeight_; }
  bool dragging() const { return dragging_; }
  bool moving() const { return frames_.active(); }

 private:
  void onDown(const Event& event);
  void onMove(const Event& event);
  void startMoving();
  void followHeight();
  void step();

  Runtime& runtime_;
  std::shared_ptr<Sprite> content_;
  const DisplayObject& space_;
  double divisor_;
  double visibleHeight_;
  double lowest_ = 0;
  bool dragging_ = false;
  Point destination_;  // destinationTexto, in the space's coordinates
  Point offset_;       // offsetTexto: where the finger took the content, in its own
  double lastFrameMs_ = 0;
  ListenerHandle down_, move_, upAnywhere_;
  Subscription frames_;
};

}  // namespace rt
