/*
 * Sets a display object's width, height or scale from a target, then reads back the measures that
 * result to choose the next step. The fits build on one another: a plain scale, then a cover of
 * the screen, then a shrink to the screen's width. Those that need the screen's size take it from
 * AppState, so it must be set before they run.
 */
#include "shell/scaling.h"

#include <algorithm>
#include <cmath>

namespace tonvika {

void resizeMe(rt::DisplayObject& item, double w, double h, bool keepAspect) {
  if (h == 0) h = w;
  item.setWidth(w);
  item.setHeight(h);
  if (!keepAspect) return;
  double s = std::min(item.scaleX(), item.scaleY());
  item.setScaleX(s);
  item.setScaleY(s);
}

void resizeMeImg(rt::DisplayObject& picture, double w, double h, bool keepAspect) {
  resizeMe(picture, w, h, keepAspect);
}

void resizePiano(rt::DisplayObject& item, double target, double base) {
  item.setScaleX(target / base);
  item.setScaleY(target / base);
}

void resizeHeight(const AppState& state, rt::DisplayObject& item, double target, double base) {
  resizePiano(item, target, base);
  if (item.width() < state.ref_screenResolutionX) item.setWidth(state.ref_screenResolutionX);
  if (item.height() < state.ref_screenResolutionY) item.setHeight(state.ref_screenResolutionY);
}

void resizeInside(const AppState& state, rt::DisplayObject& item, double target, double base,
                  rt::DisplayObject& background) {
  resizeHeight(state, item, target, base);
  const double w = state.ref_screenResolutionX;
  const double h = state.ref_screenResolutionY;
  if (item.width() <= w) return;
  const double scale = item.scaleX() * w / item.width();
  item.setScaleX(scale);
  item.setScaleY(scale);
  item.setX((w - item.width()) / 2);
  item.setY((h - item.height()) / 2);
  // The background lives in the item's own scaled coordinates: with x = 100 and scale 0.5 it goes
  // to -200, and -200 * 0.5 + 100 is the screen's 0. The item is centred first, because a wider
  // child can change the item's width.
  background.setX(-item.x() / scale);
  background.setY(-item.y() / scale);
  background.setWidth(w / scale);
  background.setHeight(h / scale);
}

int percentualMargemX(const AppState& state, double y, double h, double p) {
  return static_cast<int>(std::trunc(y + h + state.ref_screenResolutionY / 100 * p));
}

}  // namespace tonvika
