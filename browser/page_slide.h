// Page changes of the list screen: a group of elements slides its x along the standard slide,
// in from the right or off to the left. Tabs, pages and their bars all move this way.
#pragma once

#include <functional>
#include <vector>

#include "runtime/display/display.h"
#include "runtime/display/tweener.h"

#include "shell/app_state.h"

namespace tonvika {

// The elements of one tab or page that slide together (each is moved on its own).
using ElementGroup = std::vector<rt::DisplayObjectPtr>;

constexpr double kSlideMs = 1000;

// Just out of view to the right (W + 30) and to the left (-(W + 30)).
double offRight(const AppState& state);
double offLeft(const AppState& state);

// Places every element of the group at x.
void placeX(const ElementGroup& group, double x);

// Slides every element's x from `from` to `to`; a slide still under way on an element is
// taken over. `onComplete` runs once, when the last element's slide has ended.
void slideX(rt::Tweener& tweens, const ElementGroup& group, double from, double to,
            double ms = kSlideMs, std::function<void()> onComplete = {});

// The same from where each element is now.
void slideXFromHere(rt::Tweener& tweens, const ElementGroup& group, double to,
                    double ms = kSlideMs);

}  // namespace tonvika
