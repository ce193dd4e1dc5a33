/*
 * Holds a manually set time that can grow but not shrink.
 */
#include "runtime/headless/virtual_clock.h"

#include <algorithm>

namespace rt::headless {

void VirtualClock::setNow(double ms) { now_ = std::max(now_, ms); }

}  // namespace rt::headless
