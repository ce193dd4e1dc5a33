/*
 * Turns microphone input into timed pitch readings and a single current condition. A successful
 * start resets the clocks and subscribes to display refreshes; each refresh then reads frames,
 * feeds them to the detector and checks their level. The condition is not stored but worked out on
 * demand from flags and timestamps, so it can change merely because time passes. Stopping,
 * destruction and a lost device all release the microphone through the same close.
 */
#include "widgets/pitch_listener.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tonvika {

namespace {

// A few samples at full scale in one read: the voice is louder than the input takes.
constexpr int kClippedSamples = 3;

}  // namespace

// Both limits are inclusive and the sign is ignored: -25 is still in tune, 50 is near, 50.1 is
// off.
rt::Color colourForCents(double cents) {
  const double off = std::fabs(cents);
  if (off <= kInTuneCents) return kInTuneColour;
  if (off <= kNearCents) return kNearColour;
  return kOffColour;
}

std::string octaveText(int octaves) {
  if (octaves == 0) return "";
  const int n = std::abs(octaves);
  return std::to_string(n) + (n == 1 ? " oitava " : " oitavas ") +
         (octaves < 0 ? "abaixo do guia" : "acima do guia");
}

PitchListener::PitchListener(rt::Runtime& runtime, AppState& state)
    : runtime_(runtime), state_(state) {}

PitchListener::~PitchListener() {
  if (listening_) close(false);
}

bool PitchListener::start() {
  if (listening_) return true;
  rt::AudioInput* microphone = runtime_.microphone();
  lost_ = false;
  unavailable_ = !microphone || !microphone->open();
  if (unavailable_) return false;
  detector_ = std::make_unique<rt::PitchDetector>(microphone->sampleRate());
  latest_ = {};
  fedMs_ = 0;
  zerosMs_ = 0;
  // Dated back a full display period, so the strict comparison in condition() does not report
  // clipping at the start.
  clippedAtMs_ = runtime_.now() - kClipShownMs;
  voicedAtMs_ = runtime_.now();
  listening_ = true;
  state_.ref_microfone = true;
  refreshes_ = runtime_.scheduler().onFrame([this] { onRefresh(); });
  return true;
}

void PitchListener::stop() {
  // Cleared even when not listening, so a failed start or an earlier loss also returns to Off.
  unavailable_ = false;
  lost_ = false;
  if (listening_) close(false);
}

void PitchListener::close(bool lost) {
  refreshes_.cancel();
  if (rt::AudioInput* microphone = runtime_.microphone()) microphone->close();
  detector_.reset();
  listening_ = false;
  lost_ = lost;
  latest_ = {};
  state_.ref_microfone = false;
}

PitchListener::Condition PitchListener::condition() const {
  // The order is the priority: a muted input reports zeros after 1000 ms, and still does once the
  // 2000 ms for Quiet have passed.
  if (unavailable_) return Condition::Unavailable;
  if (lost_) return Condition::Lost;
  if (!listening_) return Condition::Off;
  if (zerosMs_ >= kZerosMs) return Condition::OnlyZeros;
  if (runtime_.now() - clippedAtMs_ < kClipShownMs) return Condition::Clipping;
  if (runtime_.now() - voicedAtMs_ >= kQuietMs) return Condition::Quiet;
  return Condition::Listening;
}

std::string PitchListener::problem() const {
  switch (condition()) {
    case Condition::Unavailable: return kMicrophoneUnavailable;
    case Condition::Lost: return kMicrophoneLost;
    case Condition::OnlyZeros: return kMicrophoneSilent;
    case Condition::Clipping: return kMicrophoneClipping;
    case Condition::Quiet: return kMicrophoneQuiet;
    case Condition::Off:
    case Condition::Listening: break;
  }
  return "";
}

void PitchListener::onRefresh() {
  rt::AudioInput& microphone = *runtime_.microphone();
  const Condition before = condition();
  frames_.clear();
  microphone.read(frames_);
  hear(frames_);
  watchLevel(frames_);
  // Closing comes after the last frames are processed, because it destroys the detector that both
  // steps use.
  if (microphone.status() == rt::AudioInput::Status::Lost) close(true);
  if (condition() != before && onCondition_) onCondition_();
}

// The frames just read end about now: a reading lies as far back as it lies before their end.
void PitchListener::hear(const std::vector<float>& frames) {
  const double rate = detector_->sampleRate();
  // With 1000 ms already fed, 480 frames at 48000 Hz end at 1010; a reading at 1004 is dated 6 ms
  // before now.
  const double fedEndMs = fedMs_ + frames.size() * 1000.0 / rate;
  const double now = runtime_.now();
  detector_->feed(frames.data(), frames.size(), [&](const rt::PitchReading& reading) {
    latest_ = reading;
    if (reading.voiced) voicedAtMs_ = now;
    if (onHeard_) onHeard_({reading, now - (fedEndMs - reading.timeMs)});
  });
  fedMs_ = fedEndMs;
}

void PitchListener::watchLevel(const std::vector<float>& frames) {
  if (frames.empty()) return;
  const bool allZero = std::all_of(frames.begin(), frames.end(), [](float f) { return f == 0; });
  const double ms = frames.size() * 1000.0 / detector_->sampleRate();
  // One non-zero sample restarts the run.
  zerosMs_ = allZero ? zerosMs_ + ms : 0;
  const auto clipped = std::count_if(frames.begin(), frames.end(),
                                     [](float f) { return std::fabs(f) >= kClipLevel; });
  // The clipped samples need not be adjacent, but counts do not carry over between reads.
  if (clipped >= kClippedSamples) clippedAtMs_ = runtime_.now();
}

}  // namespace tonvika
