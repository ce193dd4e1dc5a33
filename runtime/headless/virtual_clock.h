// A clock that moves only when the test (or the harness) moves it.
#pragma once

#include "runtime/time/time.h"

namespace rt::headless {

class VirtualClock : public Clock {
 public:
  double nowMs() const override { return now_; }
  // Time never runs backwards: an earlier time is ignored.
  void setNow(double ms);
  void advance(double ms) { setNow(now_ + ms); }

 private:
  double now_ = 0;
};

}  // namespace rt::headless
