#include "runtime/runtime.h"

#include <cmath>
#include <stdexcept>

namespace rt {

namespace {

constexpr double kFrameMs = 1000.0 / Scheduler::kFrameRate;
// Frame times are sums of 1/60 s steps: a refresh due up to rounding is due.
constexpr double kDueEpsilonMs = 1e-6;

Platform checked(Platform p) {
  if (!p.clock || !p.text || !p.pictures || !p.http || !p.audio || !p.webView || !p.device ||
      !p.stores) {
    throw std::invalid_argument(
        "Runtime: every platform part but the renderer, the microphone and the MIDI input is "
        "needed");
  }
  return p;
}

}  // namespace

Runtime::Runtime(Platform platform)
    : platform_(checked(std::move(platform))),
      stage_(std::make_shared<Stage>(platform_.device->screenWidth(),
                                     platform_.device->screenHeight())),
      scheduler_(std::make_shared<Scheduler>(*platform_.clock)),
      tweens_(std::make_unique<Tweener>(scheduler_)),
      art_(std::make_unique<ArtLibrary>(platform_.assetDir + "/art", platform_.text)),
      firstFrameMs_(platform_.clock->nowMs()),
      nextFrameMs_(firstFrameMs_) {
  // MIDI note-ons sound from their keyboard's thread, through the audio's lane.
  if (platform_.midi) platform_.midi->playThrough(platform_.audio->noteLane());
  // The stage takes the turned screen's size before the app hears of the turn.
  Device& device = *platform_.device;
  device.rotation().addScreenHandler([this, &device](Orientation) {
    stage_->resize(device.screenWidth(), device.screenHeight());
  });
}

Runtime::~Runtime() = default;

bool Runtime::tick() {
  if (platform_.midi) platform_.midi->deliver();
  platform_.http->poll();
  scheduler_->runDue();
  platform_.audio->pump();
  const double now = platform_.clock->nowMs();
  if (now < nextFrameMs_ - kDueEpsilonMs) return false;
  if (!refreshWanted()) {  // the beat goes on with nothing to refresh
    keepBeat(now);
    return false;
  }
  clipsPlaying_ = stage_->advanceClips();
  scheduler_->frame();
  if (stage_->takeChanged()) {
    ++framesDrawn_;
    if (platform_.renderer) platform_.renderer->render(*stage_);
  }
  keepBeat(now);
  return true;
}

// Refreshes keep a steady 60 Hz beat; those missed while the thread was busy or asleep are
// dropped, so the first refresh after a still spell comes at once.
void Runtime::keepBeat(double now) {
  ++framesDone_;
  nextFrameMs_ = firstFrameMs_ + double(framesDone_) * kFrameMs;
  if (nextFrameMs_ <= now) {
    framesDone_ = static_cast<std::uint64_t>(std::floor((now - firstFrameMs_) / kFrameMs)) + 1;
    nextFrameMs_ = firstFrameMs_ + double(framesDone_) * kFrameMs;
  }
}

bool Runtime::refreshWanted() const {
  return stage_->changed() || clipsPlaying_ || scheduler_->wantsRefresh();
}

// Arrived audio is decoded on the refresh beat even while nothing needs refreshing.
double Runtime::nextWakeMs() const {
  bool beat = refreshWanted() || platform_.audio->pumpPending();
  return beat ? std::min(nextFrameMs_, scheduler_->nextDue()) : scheduler_->nextDue();
}

}  // namespace rt
