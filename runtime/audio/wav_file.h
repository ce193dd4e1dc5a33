// WAV files as one mono track: what the scripted mode and the tests sing into the virtual
// microphone, and what the benchmarks write.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rt {

struct MonoSound {
  int rate = 48000;
  std::vector<float> frames;  // -1 .. 1
};

// A RIFF WAVE file of 8-, 16-, 24- or 32-bit integer PCM or 32-bit float, any number of
// channels (averaged into one). Nothing, with the reason in whyNot, for a file that cannot be
// read or is not such a WAV.
std::optional<MonoSound> readWav(const std::string& path, std::string& whyNot);
// Writes 16-bit mono PCM (frames beyond -1 .. 1 are clipped); false when the file cannot be
// written.
bool writeWav(const std::string& path, const MonoSound& sound);

}  // namespace rt
