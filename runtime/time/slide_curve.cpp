/*
 * Eases from s to e, fastest at the start: at t = d / 2, 96.875% is covered.
 */
#include "runtime/time/slide_curve.h"

namespace rt {

double slideValue(double s, double e, double t, double d) {
  if (d <= 0 || t >= d) return e;
  if (t <= 0) return s;
  double rest = 1 - t / d;
  return s + (e - s) * (1 - rest * rest * rest * rest * rest);
}

}  // namespace rt
