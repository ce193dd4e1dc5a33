/*
 * Plays the part of a sound card that takes a buffer just when asked. pull() renders from the
 * mixer, or gives silence without one, and counts the frames either way, so the position moves on
 * regardless.
 */
#include "runtime/headless/virtual_audio_device.h"

#include <algorithm>

#include "runtime/audio/mixer.h"
#include "runtime/libs/mpg123_vorbis_codecs.h"

namespace rt::headless {

VirtualAudioDevice::VirtualAudioDevice(int sampleRate, int bufferFrames)
    : rate_(sampleRate),
      bufferFrames_(bufferFrames),
      buffer_(2 * static_cast<std::size_t>(bufferFrames)) {}

const std::vector<float>& VirtualAudioDevice::pull() {
  if (mixer_) {
    mixer_->render(buffer_.data(), bufferFrames_);
  } else {
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  }
  pulled_ += bufferFrames_;
  // The next pull() overwrites this buffer, so a caller that keeps the samples must copy them, as
  // pullBuffers() does.
  return buffer_;
}

std::vector<float> VirtualAudioDevice::pullBuffers(int count) {
  std::vector<float> out;
  out.reserve(buffer_.size() * static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const std::vector<float>& b = pull();
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

VirtualAudio makeVirtualAudio(int sampleRate, int bufferFrames) {
  auto device = std::make_unique<VirtualAudioDevice>(sampleRate, bufferFrames);
  // The engine takes ownership of the device, so its address is noted first; the view is valid
  // only while the device lives.
  VirtualAudioDevice* view = device.get();
  auto engine = std::make_unique<AudioEngine>(std::move(device),
                                              std::make_unique<libs::Mpg123VorbisCodecs>());
  return {std::move(engine), view};
}

}  // namespace rt::headless
