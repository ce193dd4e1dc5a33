#include "runtime/scroll/scroll_motion.h"

#include <algorithm>
#include <cmath>

#include "runtime/time/slide_curve.h"

namespace rt {

namespace {

// The release speed is the finger's over its last tenth of a second: long enough to smooth
// out uneven input events, short enough that a finger that stopped before lifting does not fling.
constexpr double kSpeedWindowMs = 100;
// A full glide lasts 2 s; its distance, speed x 2 s / 5, lets the content leave the finger at
// the finger's own speed (the quintic ease-out starts at 5 x distance / duration).
constexpr double kGlideMs = 2000;
// Below 0.1 px/ms (under 2 px a frame) the content counts as still: a release that slow does
// not glide, and a touch on a glide that slow is a tap again.
constexpr double kStillSpeed = 0.1;
// A cap against a jump in the input (a lost event) flinging the content far away.
constexpr double kMaxSpeed = 12;

}  // namespace

double ScrollMotion::clamped(double position) const {
  return std::clamp(position, 0.0, maxPosition_);
}

void ScrollMotion::setMaxPosition(double max) {
  maxPosition_ = std::max(0.0, max);
  if (gliding() && glideTo_ > maxPosition_) state_ = State::Idle;
  position_ = clamped(position_);
}

void ScrollMotion::jumpTo(double position) {
  if (gliding()) state_ = State::Idle;
  position_ = clamped(position);
}

void ScrollMotion::press(double fingerY, double timeMs) {
  update(timeMs);
  const bool caught = gliding() && std::abs(glideSpeed(timeMs)) >= kStillSpeed;
  state_ = caught ? State::Dragging : State::Pressed;
  pressY_ = lastY_ = fingerY;
  samples_.clear();
  record(fingerY, timeMs);
}

void ScrollMotion::move(double fingerY, double timeMs) {
  if (state_ == State::Pressed) {
    if (std::abs(fingerY - pressY_) <= holdAreaPx_) return;
    // The drag starts at the edge of the hold area, so the content does not jump.
    state_ = State::Dragging;
    lastY_ = pressY_ + std::copysign(holdAreaPx_, fingerY - pressY_);
  }
  if (state_ != State::Dragging) return;
  position_ = clamped(position_ - (fingerY - lastY_));
  lastY_ = fingerY;
  record(fingerY, timeMs);
}

void ScrollMotion::release(double fingerY, double timeMs) {
  move(fingerY, timeMs);
  if (state_ == State::Dragging) {
    glide(releaseSpeed(), timeMs);
  } else if (state_ == State::Pressed) {
    state_ = State::Idle;
  }
}

// Keeps the samples of the speed window and the newest one before it.
void ScrollMotion::record(double fingerY, double timeMs) {
  samples_.push_back({timeMs, fingerY});
  while (samples_.size() > 1 && samples_[1].timeMs <= timeMs - kSpeedWindowMs) samples_.pop_front();
}

double ScrollMotion::releaseSpeed() const {
  const Sample& last = samples_.back();
  const Sample& first = samples_.front();
  const double spanMs = last.timeMs - first.timeMs;
  if (spanMs <= 0) return 0;
  return std::clamp(-(last.fingerY - first.fingerY) / spanMs, -kMaxSpeed, kMaxSpeed);
}

void ScrollMotion::glide(double speed, double timeMs) {
  state_ = State::Idle;
  if (std::abs(speed) < kStillSpeed) return;
  const double target = clamped(position_ + speed * kGlideMs / 5);
  if (target == position_) return;
  // A glide that a bound cuts short ends there sooner, still leaving at the finger's speed.
  state_ = State::Gliding;
  glideFrom_ = position_;
  glideTo_ = target;
  glideStartMs_ = timeMs;
  glideMs_ = 5 * (target - position_) / speed;
}

void ScrollMotion::update(double timeMs) {
  if (!gliding()) return;
  const double elapsed = timeMs - glideStartMs_;
  position_ = slideValue(glideFrom_, glideTo_, elapsed, glideMs_);
  if (elapsed >= glideMs_) state_ = State::Idle;
}

double ScrollMotion::glideSpeed(double timeMs) const {
  if (!gliding()) return 0;
  const double rest = 1 - (timeMs - glideStartMs_) / glideMs_;
  if (rest <= 0) return 0;
  return 5 * (glideTo_ - glideFrom_) / glideMs_ * rest * rest * rest * rest;
}

}  // namespace rt
