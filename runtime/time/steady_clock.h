// Real time for the desktop and for scripted runs: milliseconds since the clock was made.
#pragma once

#include <chrono>

#include "runtime/time/time.h"

namespace rt {

class SteadyClock : public Clock {
 public:
  double nowMs() const override {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace rt
