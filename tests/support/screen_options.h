// The harness's options for a screen of the given size in stage pixels.
#pragma once

#include "runtime/headless/rig/harness.h"

namespace tonvika::testing {

inline rt::headless::Options screenOfSize(double width, double height) {
  rt::headless::Options options;
  options.width = width;
  options.height = height;
  return options;
}

}  // namespace tonvika::testing
