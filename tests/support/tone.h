// Pure tones for the audio tests and benchmarks, and the level of one frequency in a signal.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace audio_test {

// `frames` frames of a sine of `frequency` Hz at `rate`, peak `amplitude`, in 16 bits.
inline std::vector<std::int16_t> tonePcm(double frequency, int rate, std::int64_t frames,
                                         double amplitude = 0.5) {
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames));
  for (std::int64_t i = 0; i < frames; ++i) {
    pcm[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
        std::lround(32767 * amplitude * std::sin(2 * M_PI * frequency * i / rate)));
  }
  return pcm;
}

// The amplitude of `frequency` in `x` at `rate`, under a Hann window (Goertzel); a sine of
// peak A that sits on the frequency reads A.
inline double amplitudeAt(const std::vector<float>& x, double frequency, int rate) {
  const double w = 2 * M_PI * frequency / rate;
  const double c = 2 * std::cos(w);
  double s1 = 0;
  double s2 = 0;
  const std::size_t n = x.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / n);
    const double s = x[i] * hann + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 4 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(n);
}

}  // namespace audio_test
