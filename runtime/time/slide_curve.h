// The curve of the standard slide, a quintic ease-out: pure arithmetic, for the display
// tree's slides (runtime/display/tweener.h) and the touch scroller's glide.
#pragma once

namespace rt {

// The standard slide: value(t) = s + (e - s) * (1 - (1 - t/d)^5), and e from t = d on.
double slideValue(double s, double e, double t, double d);

}  // namespace rt
