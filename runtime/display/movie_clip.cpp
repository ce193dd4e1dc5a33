/*
 * Steps a MovieClip through frames numbered from 1 and poses its tracked children. Jumps and ticks
 * both go through enterFrame, which applies the tracks before it runs the frame's script, so the
 * script sees the children in place. Stage::advanceClips calls advanceFrame on the playing clips
 * that play has registered.
 */
#include <algorithm>

#include "runtime/display/display.h"
#include "runtime/display/stage.h"

namespace rt {

// ---- MovieClip -------------------------------------------------------------------------

void MovieClip::setTotalFrames(int n) {
  // At least one frame, so the clamps to 1..totalFrames_ below have a valid range.
  totalFrames_ = std::max(1, n);
  if (currentFrame_ > totalFrames_) enterFrame(totalFrames_);
}

void MovieClip::gotoAndStop(int frame) {
  // Set before the frame is entered, so a script there that calls play() keeps the clip running.
  playing_ = false;
  enterFrame(std::clamp(frame, 1, totalFrames_));
}

void MovieClip::gotoAndPlay(int frame) {
  play();
  enterFrame(std::clamp(frame, 1, totalFrames_));
}

void MovieClip::play() {
  assign(playing_, true);
  // Off the stage only the flag is set; Stage::addPlayingUnder registers clips by that flag.
  if (Stage* s = stage()) s->addPlaying(*this);
}

void MovieClip::advanceFrame() {
  if (!playing_ || totalFrames_ == 1) return;
  enterFrame(currentFrame_ == totalFrames_ ? 1 : currentFrame_ + 1);
}

void MovieClip::addTrack(Track track) {
  // keyAt relies on this order for its end checks and its binary search.
  std::sort(track.keys.begin(), track.keys.end(),
            [](const Key& a, const Key& b) { return a.frame < b.frame; });
  tracks_.push_back(std::move(track));
  applyTracks();
}

void MovieClip::setFrameScript(int frame, std::function<void()> script) {
  scripts_[frame] = std::move(script);
}

// Entering the frame the clip already shows changes nothing and runs no script.
void MovieClip::enterFrame(int frame) {
  if (frame == currentFrame_) return;
  currentFrame_ = frame;
  markChanged();
  applyTracks();
  auto script = scripts_.find(frame);
  if (script == scripts_.end()) return;
  auto run = script->second;  // a copy: the script may replace or clear itself
  // Holds the clip until the script returns, even if the script drops the last other reference to
  // it.
  auto keepAlive = weak_from_this().lock();
  run();
}

namespace {

// The keys must not be empty. Outside their range the nearest end key holds; between keys at
// frames 1 and 5 with x 0 and 100, frame 2 gives u = 0.25 and x = 25.
MovieClip::Key keyAt(const std::vector<MovieClip::Key>& keys, int frame) {
  if (frame <= keys.front().frame) return keys.front();
  if (frame >= keys.back().frame) return keys.back();
  auto next = std::upper_bound(keys.begin(), keys.end(), frame,
                               [](int f, const MovieClip::Key& k) { return f < k.frame; });
  const MovieClip::Key& b = *next;
  const MovieClip::Key& a = *(next - 1);
  double u = double(frame - a.frame) / double(b.frame - a.frame);
  return {frame, a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.alpha + (b.alpha - a.alpha) * u};
}

}  // namespace

void MovieClip::applyTracks() {
  for (const Track& track : tracks_) {
    auto child = track.child.lock();
    if (!child) continue;
    child->setVisible(currentFrame_ >= track.firstFrame && currentFrame_ <= track.lastFrame);
    // A track without keys controls only when its child is visible.
    if (track.keys.empty()) continue;
    Key k = keyAt(track.keys, currentFrame_);
    child->setX(k.x);
    child->setY(k.y);
    child->setAlpha(k.alpha);
  }
}

}  // namespace rt
