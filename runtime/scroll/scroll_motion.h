// The motion of a vertically scrolled content, apart from any display tree: a touch that
// moves past the hold area drags it, a release glides it on with the standard slide's quintic
// ease-out and it always comes to rest within its bounds. The caller passes every time; the
// motion depends on those times only, never on how often it is updated.
//
// The position is how far the content is scrolled: 0 shows its top, maxPosition() its bottom.
// A finger moving up (its y falling) raises the position.
#pragma once

#include <deque>

namespace rt {

class ScrollMotion {
 public:
  // Pixels a finger may move up or down from its touch-down while the touch stays a tap.
  explicit ScrollMotion(double holdAreaPx) : holdAreaPx_(holdAreaPx) {}

  double position() const { return position_; }
  double maxPosition() const { return maxPosition_; }
  // The bounds, [0, max]; a position or glide beyond them is brought back at once.
  void setMaxPosition(double max);
  void jumpTo(double position);  // clamped; ends a glide
  void scrollBy(double delta) { jumpTo(position_ + delta); }

  // The touch: fingerY in any fixed vertical frame (stage pixels), times in milliseconds.
  // A touch-down ends a glide; one that catches a content still visibly gliding drags at
  // once, so it is never taken for a tap on what lies under the finger.
  void press(double fingerY, double timeMs);
  void move(double fingerY, double timeMs);
  void release(double fingerY, double timeMs);

  // Brings a glide to where it is at timeMs; a glide ends at its end time.
  void update(double timeMs);

  bool dragging() const { return state_ == State::Dragging; }
  bool gliding() const { return state_ == State::Gliding; }
  bool moving() const { return dragging() || gliding(); }
  // The glide's speed at timeMs in pixels per millisecond (0 when not gliding).
  double glideSpeed(double timeMs) const;

 private:
  enum class State { Idle, Pressed, Dragging, Gliding };
  struct Sample {
    double timeMs;
    double fingerY;
  };
  void record(double fingerY, double timeMs);
  double releaseSpeed() const;  // of the position, from the finger's recent samples
  void glide(double speed, double timeMs);
  double clamped(double position) const;

  double holdAreaPx_;
  State state_ = State::Idle;
  double position_ = 0;
  double maxPosition_ = 0;
  double pressY_ = 0;
  double lastY_ = 0;
  std::deque<Sample> samples_;  // the finger's recent path, oldest first
  double glideFrom_ = 0, glideTo_ = 0, glideStartMs_ = 0, glideMs_ = 0;
};

}  // namespace rt
