/*
 * Turns 16-bit frames into one float plane per channel, passes them through Rubber Band and rounds
 * its output back to 16 bits. push() feeds the library, pull() first discards the start delay and
 * then delivers, and finish() fixes the output length and flushes with silence. All three use the
 * same planes as scratch space, so their calls must not overlap.
 */
#include "runtime/audio/time_stretcher.h"

#include <algorithm>
#include <cmath>

#include <rubberband/RubberBandStretcher.h>

namespace rt {
namespace {

using RubberBand::RubberBandStretcher;

// Each plane holds exactly this many frames, so process() and retrieve() must never be given more.
constexpr std::int64_t kBlock = 1024;  // frames handed to the library at a time
constexpr float kToFloat = 1.0f / 32768;

constexpr RubberBandStretcher::Options kOptions =
    RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
    RubberBandStretcher::OptionWindowShort | RubberBandStretcher::OptionFormantPreserved |
    RubberBandStretcher::OptionPitchHighSpeed | RubberBandStretcher::OptionChannelsTogether;

std::int16_t toPcm(float f) {
  // Full scale 1.0 becomes 32768, one past the type's range, and is clamped to 32767.
  return static_cast<std::int16_t>(std::lround(std::clamp(f * 32768.0f, -32768.0f, 32767.0f)));
}

}  // namespace

struct TimeStretcher::Engine {
  // The library takes a time ratio, the inverse of speed: tempo 0.5 gives 2.0, twice the frames.
  // Twelve semitones up give a pitch scale of 2.0.
  Engine(int rate, int channels, int semitones, double tempo)
      : stretcher(static_cast<std::size_t>(rate), static_cast<std::size_t>(channels), kOptions,
                  1.0 / tempo, std::pow(2.0, semitones / 12.0)) {
    stretcher.setMaxProcessSize(kBlock);
  }
  RubberBandStretcher stretcher;
};

TimeStretcher::TimeStretcher(int rate, int channels, int semitones, double tempo)
    : engine_(std::make_unique<Engine>(rate, channels, semitones, tempo)),
      channels_(channels),
      tempo_(tempo),
      planes_(static_cast<std::size_t>(channels), std::vector<float>(kBlock)) {
  // The planes must not be resized after this, or these pointers would dangle.
  for (auto& plane : planes_) pointers_.push_back(plane.data());
  startPad_ = static_cast<std::int64_t>(engine_->stretcher.getPreferredStartPad());
  delayLeft_ = static_cast<std::int64_t>(engine_->stretcher.getStartDelay());
}

TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::push(const std::int16_t* interleaved, std::int64_t frames) {
  while (frames > 0 && !finished_) {
    const std::int64_t n = std::min(frames, kBlock);
    for (std::int64_t i = 0; i < n; ++i) {
      for (int c = 0; c < channels_; ++c) planes_[c][i] = interleaved[i * channels_ + c] * kToFloat;
    }
    engine_->stretcher.process(pointers_.data(), static_cast<std::size_t>(n), false);
    interleaved += n * channels_;
    frames -= n;
    pushed_ += n;
  }
}

// The sound's last frames are still inside the library: silence after them pushes them out,
// and the output stops where the sound ends.
void TimeStretcher::finish() {
  if (finished_) return;
  // The pad is not part of the sound: 48000 frames past it at tempo 0.5 make a length of 96000.
  length_ =
      std::llround(static_cast<double>(std::max<std::int64_t>(0, pushed_ - startPad_)) / tempo_);
  // The planes still hold the last block pushed or pulled, which would otherwise be fed in place
  // of silence.
  for (auto& plane : planes_) std::fill(plane.begin(), plane.end(), 0.0f);
  // The start delay counts output frames; multiplying by the tempo turns it into input frames.
  const auto flush =
      static_cast<std::int64_t>(engine_->stretcher.getStartDelay() * tempo_) + startPad_;
  for (std::int64_t left = flush; left > 0; left -= kBlock) {
    engine_->stretcher.process(pointers_.data(), static_cast<std::size_t>(std::min(left, kBlock)),
                               false);
  }
  engine_->stretcher.process(pointers_.data(), 0, true);
  finished_ = true;
}

std::int64_t TimeStretcher::ready() const {
  const std::int64_t available = std::max(0, engine_->stretcher.available());
  return finished_ ? std::min(available, std::max<std::int64_t>(0, length_ - pulled_)) : available;
}

bool TimeStretcher::drained() const {
  return finished_ && (pulled_ >= length_ || engine_->stretcher.available() <= 0);
}

std::int64_t TimeStretcher::pull(std::int64_t maxFrames, std::vector<std::int16_t>& out) {
  std::int64_t pulled = 0;
  while (pulled < maxFrames) {
    // Delay frames count neither towards maxFrames nor towards length_, so ready(), which length_
    // caps after finish(), is not asked about them. A delay of 1500 is dropped in rounds of at
    // most 1024, then 476.
    const std::int64_t room = delayLeft_ > 0 ? delayLeft_ : maxFrames - pulled;
    const std::int64_t have =
        delayLeft_ > 0 ? std::max(0, engine_->stretcher.available()) : ready();
    const std::int64_t n = std::min({have, room, kBlock});
    if (n <= 0) break;
    engine_->stretcher.retrieve(pointers_.data(), static_cast<std::size_t>(n));
    if (delayLeft_ > 0) {
      delayLeft_ -= n;
      continue;
    }
    for (std::int64_t i = 0; i < n; ++i) {
      for (int c = 0; c < channels_; ++c) out.push_back(toPcm(planes_[c][i]));
    }
    pulled += n;
    pulled_ += n;
  }
  return pulled;
}

}  // namespace rt
