// Fitting artwork drawn for a 1080 x 1920 portrait screen to the real screen.
#pragma once

#include "runtime/display/display.h"

#include "shell/app_state.h"

namespace tonvika {

// Sets the item's width to w and height to h (h = w when 0); with keepAspect both scales then
// take the smaller of the two, so the item fits the w x h box with its aspect kept.
void resizeMe(rt::DisplayObject& item, double w, double h = 0, bool keepAspect = true);
void resizeMeImg(rt::DisplayObject& picture, double w, double h = 0, bool keepAspect = true);

// Both scales become target / base.
void resizePiano(rt::DisplayObject& item, double target, double base = 1920);

// Both scales become target / base, then the item is stretched to cover the upright screen.
void resizeHeight(const AppState& state, rt::DisplayObject& item, double target, double base);

// resizeHeight for an upright screen's artwork, except where the screen is narrower than the
// artwork's shape: there both scales take the smaller of the two fits, the item is centred,
// and its background (a child of the item) reaches out to the screen's edges.
void resizeInside(const AppState& state, rt::DisplayObject& item, double target, double base,
                  rt::DisplayObject& background);

// y + h + screen height / 100 * p, truncated toward zero.
int percentualMargemX(const AppState& state, double y, double h, double p);

}  // namespace tonvika
