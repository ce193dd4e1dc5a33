// Fitting artwork drawn for a 1080 x 1920 portrait screen to the real screen.
//
// Defined inline: the piano and the list screens use these too, and they are linked before
// the app's own library.
#pragma once

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "runtime/display.h"

namespace tonvika {

// Sets the item's width to w and height to h (h = w when 0); with keepAspect both scales then
// take the smaller of the two, so the item fits the w x h box with its aspect kept.
inline void resizeMe(rt::DisplayObject& item, double w, double h = 0, bool keepAspect = true) {
  if (h == 0) h = w;
  item.setWidth(w);
  item.setHeight(h);
  if (!keepAspect) return;
  double s = std::min(item.scaleX(), item.scaleY());
  item.setScaleX(s);
  item.setScaleY(s);
}

inline void resizeMeImg(rt::DisplayObject& picture, double w, double h = 0, bool keepAspect = true) {
  resizeMe(picture, w, h, keepAspect);
}

// Both scales become target / base.
inline void resizePiano(rt::DisplayObject& item, double target, double base = 1920) {
  item.setScaleX(target / base);
  item.setScaleY(target / base);
}

// Both scales become target / base, then the item is stretched to cover the upright screen.
inline void resizeHeight(const AppState& state, rt::DisplayObject& item, double target, double base) {
  resizePiano(item, target, base);
  if (item.width() < state.ref_screenResolutionX) item.setWidth(state.ref_screenResolutionX);
  if (item.height() < state.ref_screenResolutionY) item.setHeight(state.ref_screenResolutionY);
}

// y + h + screen height / 100 * p, truncated toward zero.
inline int percentualMargemX(const AppState& state, double y, double h, double p) {
  return static_cast<int>(std::trunc(y + h + state.ref_screenResolutionY / 100 * p));
}

}  // namespace tonvika
