/*
 * Moves a group of elements together in x, either at once or by one tween per element with a
 * shared duration.
 */
#include "browser/page_slide.h"

namespace tonvika {

double offRight(const AppState& state) { return state.ref_screenResolutionX + 30; }

// With a width of 1080, offRight gives 1110 and this -1110.
double offLeft(const AppState& state) { return -offRight(state); }

void placeX(const ElementGroup& group, double x) {
  for (const auto& element : group) element->setX(x);
}

void slideX(rt::Tweener& tweens, const ElementGroup& group, double from, double to, double ms,
            std::function<void()> onComplete) {
  for (std::size_t i = 0; i < group.size(); ++i) {
    // Only the last slide takes the callback, so it is moved from once; an empty group never runs
    // it.
    bool last = i + 1 == group.size();
    tweens.slide(group[i], rt::Property::X, from, to, ms,
                 last ? std::move(onComplete) : std::function<void()>{});
  }
}

void slideXFromHere(rt::Tweener& tweens, const ElementGroup& group, double to, double ms) {
  for (const auto& element : group) tweens.slide(element, rt::Property::X, element->x(), to, ms);
}

}  // namespace tonvika
