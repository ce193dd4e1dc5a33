// The clicks of tests/fixtures/audio/clicks.mp3 as marks of the audio's own time, and the bar's
// time at the output frame each comes out at. A stretcher smears the start of a tone over its
// window, but keeps a click sharp at any tempo.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace click_marks {

constexpr int kClicks = 12;
constexpr double kFileRate = 44100;

// The loudest sample of click `k`, in the file's own time.
inline double clickMs(int k) { return (22051 + 11025.0 * k) * 1000 / kFileRate; }

// What a channel played: its left channel frame by frame, and the bar's time at each frame
// (the channel's position read before and after a buffer, spread evenly over its frames).
struct Heard {
  std::vector<float> left;
  std::vector<double> barMs;

  void add(const std::vector<float>& stereo, double beforeMs, double afterMs) {
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
      left.push_back(stereo[2 * i]);
      barMs.push_back(beforeMs +
                      (afterMs - beforeMs) * static_cast<double>(i) / static_cast<double>(frames));
    }
  }
};

struct Mark {
  double errorMs = 0;  // the bar's time over the click's sound, less the click's time
  float level = 0;     // its loudest sample: near 0 when no click came out there
};

// Click `k` among the frames that the bar puts within 60 ms of it: the bar's time weighed by
// the energy of each frame, which holds when the stretcher spreads a click over a few frames.
inline Mark mark(const Heard& heard, int k) {
  const double at = clickMs(k);
  Mark m;
  double energy = 0, weighed = 0;
  for (std::size_t i = 0; i < heard.left.size(); ++i) {
    if (std::fabs(heard.barMs[i] - at) >= 60) continue;
    const double e = static_cast<double>(heard.left[i]) * heard.left[i];
    energy += e;
    weighed += e * (heard.barMs[i] - at);
    m.level = std::max(m.level, std::fabs(heard.left[i]));
  }
  if (energy > 0) m.errorMs = weighed / energy;
  return m;
}

}  // namespace click_marks
