// Driving the real client from a test: bounded waits, never a sleep for timing.
#pragma once

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "runtime/libs/curl_http.h"

namespace tonvika::test {

// Polls the client until done() holds, for at most capMs of real time.
inline bool pollUntil(rt::libs::CurlHttp& http, const std::function<bool()>& done,
                      int capMs = 30000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    http.poll();
    if (!done()) http.wait(20);
  }
  return true;
}

// Runs the client until nothing is in flight, then a few turns more, so that a second
// callback, if there were one, would have come.
inline void settle(rt::libs::CurlHttp& http) {
  ASSERT_TRUE(pollUntil(http, [&] { return http.activeTransfers() == 0; }));
  for (int i = 0; i < 5; ++i) http.poll();
}

}  // namespace tonvika::test
