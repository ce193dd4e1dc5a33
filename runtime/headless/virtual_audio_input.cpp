/*
 * Works out what a microphone would have captured by the clock's present time; nothing runs
 * between calls. sing() converts the sound to the input's rate and notes when it began, open()
 * notes its own time and restarts the frame count, and read() appends the blocks that have come
 * due since. Both start times come from the same clock, which lets songAt() line the song up with
 * the captured frames.
 */
#include "runtime/headless/virtual_audio_input.h"

#include <algorithm>
#include <cmath>

namespace rt::headless {
namespace {

// Linear interpolation is enough for a test's singer: it keeps the pitch exactly.
std::vector<float> atRate(const MonoSound& sound, int rate) {
  // The empty case must leave here: size() - 1 below would wrap around.
  if (sound.rate == rate || sound.frames.empty()) return sound.frames;
  const double step = static_cast<double>(sound.rate) / rate;
  // Counts the output positions up to the last input frame: 3 frames from 24000 to 48000 give step
  // 0.5 and floor(2 / 0.5) + 1 = 5.
  const auto count = static_cast<std::size_t>(std::floor((sound.frames.size() - 1) / step)) + 1;
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double at = i * step;
    const auto left = static_cast<std::size_t>(at);
    const std::size_t right = std::min(left + 1, sound.frames.size() - 1);
    const auto part = static_cast<float>(at - static_cast<double>(left));
    out[i] = sound.frames[left] * (1 - part) + sound.frames[right] * part;
  }
  return out;
}

}  // namespace

VirtualAudioInput::VirtualAudioInput(const Clock& clock, int sampleRate)
    : clock_(clock), rate_(sampleRate) {}

bool VirtualAudioInput::open() {
  if (status_ == Status::Open) return true;
  if (!present_) {
    status_ = Status::Unavailable;
    return false;
  }
  status_ = Status::Open;
  openedAtMs_ = clock_.nowMs();
  delivered_ = 0;
  return true;
}

void VirtualAudioInput::close() {
  // Unavailable and Lost stay as they are, so the reason remains readable after close().
  if (status_ == Status::Open) status_ = Status::Closed;
}

std::int64_t VirtualAudioInput::framesDue() const {
  const auto frames = static_cast<std::int64_t>((clock_.nowMs() - openedAtMs_) * rate_ / 1000);
  // Rounds down to whole blocks: 10 ms at 48000 is 480 frames, of which 256 are due.
  return frames / kBlockFrames * kBlockFrames;
}

float VirtualAudioInput::songAt(std::int64_t frame) const {
  // Moves a frame counted from open() to one counted from the song's start. For a song begun 100
  // ms after opening at 48000, frame 4800 is index 0 and earlier ones are negative, hence silent.
  const std::int64_t at = frame + std::llround((openedAtMs_ - songStartMs_) * rate_ / 1000);
  return at >= 0 && at < static_cast<std::int64_t>(song_.size())
             ? song_[static_cast<std::size_t>(at)]
             : 0.0f;
}

void VirtualAudioInput::read(std::vector<float>& frames) {
  if (status_ != Status::Open) return;
  if (!present_) {
    status_ = Status::Lost;
    return;
  }
  const std::int64_t due = framesDue();
  // At 48000 this is 33600 rounded down to 131 blocks, 33536 frames; a later read skips ahead to
  // that distance from the present.
  const std::int64_t kept = rate_ * 7 / 10 / kBlockFrames * kBlockFrames;
  delivered_ = std::max(delivered_, due - kept);
  for (; delivered_ < due; ++delivered_) frames.push_back(songAt(delivered_));
}

void VirtualAudioInput::sing(const MonoSound& sound) {
  song_ = atRate(sound, rate_);
  songStartMs_ = clock_.nowMs();
}

void VirtualAudioInput::stopSinging() { song_.clear(); }

bool VirtualAudioInput::singing() const {
  // An empty song lasts 0 ms, so stopSinging() ends this at once.
  return clock_.nowMs() - songStartMs_ < song_.size() * 1000.0 / rate_;
}

}  // namespace rt::headless
