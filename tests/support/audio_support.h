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

// Where each MPEG-1 layer III frame of the file starts.
inline std::vector<std::size_t> frameStarts(const std::string& mp3) {
  static const int kBitrates[] = {0,   32,  40,  48,  56,  64,  80,  96,
                                  112, 128, 160, 192, 224, 256, 320, 0};
  static const int kRates[] = {44100, 48000, 32000, 0};
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  while (at + 4 <= mp3.size() && static_cast<unsigned char>(mp3[at]) == 0xff &&
         (static_cast<unsigned char>(mp3[at + 1]) & 0xfe) == 0xfa) {
    const auto b = static_cast<unsigned char>(mp3[at + 2]);
    const int bitrate = kBitrates[b >> 4];
    const int rate = kRates[(b >> 2) & 3];
    if (bitrate == 0 || rate == 0) break;
    starts.push_back(at);
    at += 144 * bitrate * 1000 / rate + ((b >> 1) & 1);
  }
  return starts;
}

}  // namespace audio_test
