// Helpers for the audio tests: the committed sound files, and levels of pulled frames.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tonvika_settings.h"

namespace audio_test {

inline std::string pianoSample(const std::string& keyId) {
  return std::string(tonvika::settings::assetDir) + "/sounds/piano/" + keyId + ".ogg";
}

inline std::string fixture(const std::string& name) {
  return std::string(TONVIKA_TEST_FIXTURES) + "/audio/" + name;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The loudest sample of interleaved stereo frames [from, to).
inline float peak(const std::vector<float>& frames, std::size_t from = 0,
                  std::size_t to = SIZE_MAX) {
  to = std::min(to, frames.size() / 2);
  float p = 0;
  for (std::size_t i = 2 * from; i < 2 * to; ++i) p = std::max(p, std::fabs(frames[i]));
  return p;
}

// The first frame with a sample louder than `threshold`, or -1.
inline long firstSounding(const std::vector<float>& frames, float threshold = 0) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (std::fabs(frames[i]) > threshold) return static_cast<long>(i / 2);
  }
  return -1;
}

}  // namespace audio_test
