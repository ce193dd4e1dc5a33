// The 60 key samples, loaded once by the root at start-up (decoding runs on a worker thread)
// and shared by every piano screen built afterwards.
#pragma once

#include <array>
#include <string>

#include "runtime/audio/audio.h"

namespace tonvika {

class PianoSamples {
 public:
  static constexpr int kKeys = 60;
  // Loads assets/sounds/piano/<key id>.ogg for every key, C1 to B5.
  PianoSamples(rt::Audio& audio, const std::string& assetDir);
  rt::SampleId sample(int keyIndex) const { return ids_.at(keyIndex); }

 private:
  std::array<rt::SampleId, kKeys> ids_{};
};

}  // namespace tonvika
