// Band-limited rate conversion with libsamplerate's sinc converters.
#pragma once

#include <memory>

#include "runtime/audio/audio_codecs.h"

struct SRC_STATE_tag;

namespace rt::libs {

class SamplerateConverter final : public RateConverter {
 public:
  // Throws std::runtime_error when libsamplerate refuses the format.
  SamplerateConverter(int channels, int fromRate, int toRate);
  Done convert(const float* in, std::int64_t inFrames, float* out, std::int64_t maxOut,
               bool last) override;

 private:
  struct Free {
    void operator()(SRC_STATE_tag* state) const;
  };
  std::unique_ptr<SRC_STATE_tag, Free> state_;
  double ratio_;
};

}  // namespace rt::libs
