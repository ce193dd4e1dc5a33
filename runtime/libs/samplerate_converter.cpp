#include "runtime/libs/samplerate_converter.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

#include <samplerate.h>

namespace rt::libs {
namespace {

// Flat up to 90 % of the lower rate's half (a 44.1 kHz source to past 18 kHz), its aliases and
// images below what 16 bits carry, and three times cheaper than the best converter: a stereo
// stream converts about a hundred times faster than it plays. The fastest one is not flat at
// 18 kHz.
constexpr int kConverter = SRC_SINC_MEDIUM_QUALITY;

long frameCount(std::int64_t frames) {
  return static_cast<long>(std::min<std::int64_t>(frames, LONG_MAX));
}

}  // namespace

void SamplerateConverter::Free::operator()(SRC_STATE_tag* state) const { src_delete(state); }

SamplerateConverter::SamplerateConverter(int channels, int fromRate, int toRate)
    : ratio_(static_cast<double>(toRate) / fromRate) {
  int error = 0;
  state_.reset(src_new(kConverter, channels, &error));
  if (!state_ || src_is_valid_ratio(ratio_) == 0)
    throw std::runtime_error("libsamplerate cannot convert " + std::to_string(fromRate) +
                             " Hz to " + std::to_string(toRate) + " Hz");
}

RateConverter::Done SamplerateConverter::convert(const float* in, std::int64_t inFrames, float* out,
                                                 std::int64_t maxOut, bool last) {
  SRC_DATA data{};
  data.data_in = in;
  data.input_frames = frameCount(inFrames);
  data.data_out = out;
  data.output_frames = frameCount(maxOut);
  data.end_of_input = last ? 1 : 0;
  data.src_ratio = ratio_;
  if (src_process(state_.get(), &data) != 0) return {};
  return {data.input_frames_used, data.output_frames_gen};
}

}  // namespace rt::libs
