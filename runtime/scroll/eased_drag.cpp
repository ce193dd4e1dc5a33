#include "runtime/scroll/eased_drag.h"

#include <algorithm>
#include <cmath>

namespace rt {

namespace {

constexpr double kRefreshMs = 1000.0 / 60;
constexpr double kRestPx = 0.5;  // closer than this to its goal, the content is at rest

}  // namespace

double easeToward(double y, double goal, double divisor, double elapsedMs) {
  return goal + (y - goal) * std::pow(1 - 1 / divisor, elapsedMs / kRefreshMs);
}

EasedDrag::EasedDrag(Runtime& runtime, std::shared_ptr<Sprite> content, const DisplayObject& space,
                     double divisor, double visibleHeight)
    : runtime_(runtime),
      content_(std::move(content)),
      space_(space),
      divisor_(divisor),
      visibleHeight_(visibleHeight) {
  down_ = content_->addListener(EventType::TouchDown, [this](Event& e) { onDown(e); });
  move_ = content_->addListener(EventType::TouchMove, [this](Event& e) { onMove(e); });
  upAnywhere_ = runtime_.stage().addTouchUpAnywhere([this](Point) { dragging_ = false; });
}

void EasedDrag::resetToTop() {
  lowest_ = visibleHeight_ - content_->height();
  followHeight();
  destination_ = {};
  offset_ = {};
  startMoving();
}

// The content may have changed since the last touch (a list built anew): its lowest y is
// worked out again from its height.
void EasedDrag::onDown(const Event& event) {
  lowest_ = visibleHeight_ - content_->height();
  offset_ = content_->globalToLocal(event.stagePos);
  destination_ = space_.globalToLocal(event.stagePos);
  dragging_ = true;
  startMoving();
}

void EasedDrag::onMove(const Event& event) {
  if (dragging_) destination_ = space_.globalToLocal(event.stagePos);
}

void EasedDrag::startMoving() {
  lastFrameMs_ = runtime_.now();
  if (!frames_.active()) frames_ = runtime_.scheduler().onFrame([this] { step(); });
}

// Content that fits has no room to move: its lowest y is its top.
void EasedDrag::followHeight() {
  if (content_->height() < visibleHeight_) lowest_ = 0;
}

void EasedDrag::step() {
  double now = runtime_.now();
  double elapsed = now - lastFrameMs_;
  lastFrameMs_ = now;
  followHeight();
  double target = destination_.y - offset_.y;
  double y = std::clamp(easeToward(content_->y(), target, divisor_, elapsed), lowest_, 0.0);
  double rest = std::clamp(target, lowest_, 0.0);
  if (!dragging_ && std::abs(y - rest) < kRestPx) {
    y = rest;
    frames_.cancel();
  }
  content_->setY(y);
}

}  // namespace rt
