#include "browser/audio_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shell/elements.h"

namespace tonvika {

namespace {

constexpr const char* kSymbol = "exercicios_player";
constexpr int kOverlayLastShownFrame = 4;

// A number that is no finite number counts as 0.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

std::string minutesSeconds(double ms) {
  const auto s = static_cast<long long>(std::max(0.0, std::trunc(finiteOr0(ms) / 1000)));
  char text[16];
  std::snprintf(text, sizeof text, "%02lld:%02lld", (s / 60) % 60, s % 60);
  return text;
}

AudioPlayer::AudioPlayer(rt::Runtime& runtime, AppState& state)
    : runtime_(runtime),
      state_(state),
      view_(runtime.art().make(kSymbol)),
      progressBar_(element(*view_, "progressBar")),
      hitBar_(element(*view_, "hitBar")),
      currentTime_(element<rt::TextField>(*view_, "current_time")),
      totalTime_(element<rt::TextField>(*view_, "total_time")),
      overlay_(element<rt::MovieClip>(*view_, "exerciciosExe_player_load")),
      loadEffect_(element<rt::MovieClip>(*view_, "podcast_player_load_effect")),
      loadText_(element<rt::TextField>(*view_, "podcast_player_load_txt")) {
  // The first four frames show the overlay and keep it shown; the hiding sequence ends hidden.
  overlay_.setFrameScript(kOverlayLastShownFrame, [this] { overlay_.gotoAndPlay(1); });
  overlay_.setFrameScript(overlay_.totalFrames(), [this] {
    overlay_.stop();
    overlay_.setVisible(false);
    loadEffect_.stop();
  });
  // Nothing loads yet: the empty player shows its bar and times, not the overlay.
  overlay_.gotoAndStop(overlay_.totalFrames());
  overlay_.setVisible(false);
  hitBarDown_ = hitBar_.addListener(rt::EventType::TouchDown, [this](rt::Event&) { startMove(); });
  update();
}

AudioPlayer::~AudioPlayer() = default;

const std::vector<rt::NoteSegment>& AudioPlayer::noteTargets() const {
  return snd_ ? snd_->noteTargets() : noTargets_;
}

void AudioPlayer::playMp3() {
  stopChannel();
  if (failureShown_) showLoading();
  snd_ = runtime_.audio().openStream();
  loaded_ = 0;
  total_ = 0;
  failureShown_ = false;
  endArmed_ = true;
  rt::StreamCallbacks callbacks;
  // Past the stream's cap the rest of the download is of no use: it ends at once.
  callbacks.onChunk = [this](std::string_view chunk) {
    snd_->feed(chunk);
    if (snd_->failed()) onDownloadEnd(true);
  };
  callbacks.onProgress = [this](std::uint64_t loaded, std::uint64_t total) {
    onProgress(loaded, total);
  };
  callbacks.onComplete = [this] { onDownloadEnd(false); };
  callbacks.onFailure = [this](const rt::HttpFailure&) { onDownloadEnd(true); };
  download_ = runtime_.http().stream(state_.ref_exerciciosExeID, std::move(callbacks));
  playFrom(0, kFirstStartVolume);
  update();
}

void AudioPlayer::pause() {
  position_ = channelPosition();
  stopChannel();
  update();
}

void AudioPlayer::resume() {
  stopChannel();
  playFrom(position_, 1);
  update();
}

// A stopped audio is never resumed (the lists start it anew), so its download ends here.
void AudioPlayer::stop() {
  stopChannel();
  download_.cancel();
  update();
}

double AudioPlayer::playingPositionMs() const {
  return channelPlaying_ ? channelPosition() : position_;
}

void AudioPlayer::showLoading() {
  overlay_.setVisible(true);
  overlay_.gotoAndPlay(1);
  loadEffect_.gotoAndPlay(1);
  loadText_.setText(kLoading);
}

// The hiding sequence starts once per load, and only while the overlay shows.
void AudioPlayer::hideLoading() {
  if (overlay_.visible() && overlay_.currentFrame() < kOverlayHidingFrame)
    overlay_.gotoAndPlay(kOverlayHidingFrame);
}

// A failed stream takes no more bytes: whatever is still arriving is not downloaded.
void AudioPlayer::showFailure() {
  download_.cancel();
  failureShown_ = true;
  overlay_.setVisible(true);
  overlay_.gotoAndStop(1);
  loadEffect_.gotoAndStop(1);
  loadText_.setText(kLoadFailed);
}

void AudioPlayer::onProgress(std::uint64_t loaded, std::uint64_t total) {
  // An announced size the stream would refuse fails now, and is no base for the estimate.
  if (total > rt::AudioStream::kMaxBytes) {
    onDownloadEnd(true);
    return;
  }
  loaded_ = loaded;
  total_ = total;
  if (failureShown_) return;
  if (total == 0) {  // the server sent no size: no percentage to tell
    loadText_.setText(kLoading);
  } else {
    const std::uint64_t p = loaded * 100 / total;
    loadText_.setText(kLoading + std::to_string(p) + "%");
    if (p >= 99) hideLoading();
  }
  if (!refreshes_.active()) update();
}

void AudioPlayer::onDownloadEnd(bool failed) {
  if (failed) {
    snd_->failFeeding();
    showFailure();
  } else {
    snd_->finishFeeding();
    if (total_ == 0) hideLoading();
  }
  if (!refreshes_.active()) update();
}

// The length of what has arrived, scaled up by the part of the file it is.
double AudioPlayer::estimate() const {
  if (!snd_) return 0;
  const double arrived = static_cast<double>(loaded_) / static_cast<double>(total_);
  return finiteOr0(std::ceil(snd_->decodedLengthMs() / arrived));
}

void AudioPlayer::update() {
  const double e = estimate();
  const double at = channelPosition();
  const double q = finiteOr0(std::floor(100 * at / e + 0.5));
  progressBar_.setScaleX(std::clamp(q / 100, 0.0, 1.0));
  duration_ = e;
  if (snd_ && snd_->failed() && !failureShown_) showFailure();
  if (channelPlaying_ && snd_->channelEnded(channel_)) {
    channelPlaying_ = false;  // a failed download ends where its data ends, short of 99.5 %
    endOfAudio();
  } else if (q / 100 > 0.99) {
    endOfAudio();
  }
  totalTime_.setText(minutesSeconds(e));
  currentTime_.setText(minutesSeconds(at));
}

// The other player of the portrait face may own the shared fields by now: they are cleared
// once per audio, not on every refresh after its end.
void AudioPlayer::endOfAudio() {
  if (!endArmed_) return;
  endArmed_ = false;
  state_.ref_playExerciciosExe = false;
  state_.ref_exerciciosExeID = "";
  stopChannel();
}

// A touch-up anywhere ends the move; a tap without a refresh in between still moves.
void AudioPlayer::startMove() {
  if (moving_) return;
  moving_ = true;
  movedTo_.reset();
  touchUpAnywhere_ = runtime_.stage().addTouchUpAnywhere([this](rt::Point) { endMove(); });
  moveUpdate();
  followRefreshes();
}

// A finger resting on the bar leaves the sound playing: it restarts only at a new point.
void AudioPlayer::moveUpdate() {
  const rt::Point finger = view_->globalToLocal(runtime_.stage().lastTouch());
  const double r = std::clamp((finger.x - hitBar_.x()) / hitBar_.width(), 0.0, 1.0);
  progressBar_.setScaleX(r);
  const double to = std::floor(duration_ * r);
  if (movedTo_ == to) return;
  movedTo_ = to;
  stopChannel();
  playFrom(to, 1);
}

void AudioPlayer::endMove() {
  moving_ = false;
  touchUpAnywhere_.remove();
  update();
}

void AudioPlayer::playFrom(double ms, double volume) {
  if (!snd_) return;
  channel_ = snd_->play(ms, volume);
  channelPlaying_ = true;
  followRefreshes();
}

void AudioPlayer::stopChannel() {
  if (snd_ && channel_) snd_->stopChannel(channel_);
  channelPlaying_ = false;
}

double AudioPlayer::channelPosition() const {
  return snd_ && channel_ ? snd_->channelPositionMs(channel_) : 0;
}

void AudioPlayer::followRefreshes() {
  if (!refreshes_.active()) refreshes_ = runtime_.scheduler().onFrame([this] { onRefresh(); });
}

void AudioPlayer::onRefresh() {
  if (moving_) {
    moveUpdate();
  } else {
    update();
  }
  if (!moving_ && !channelPlaying_) refreshes_.cancel();
}

}  // namespace tonvika
