#include "browser/audio_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shell/elements.h"

namespace tonvika {

namespace {

constexpr const char* kSymbol = "exercicios_player";
constexpr int kOverlayLastShownFrame = 4;
// The loop's span over the progress bar (its design: x 40, y 104, 1000 x 20).
constexpr rt::Rect kBarArea{40, 96, 1000, 36};
constexpr rt::Color kLoopColour = 0xFFD54F;
constexpr double kLoopAlpha = 0.55;
constexpr double kMarkWidth = 6;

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
  loopSpan_->setName("trecho_ab");
  loopSpan_->setMouseEnabled(false);
  view_->addChild(loopSpan_);
  hitBarDown_ = hitBar_.addListener(rt::EventType::TouchDown, [this](rt::Event&) { startMove(); });
  update();
}

// The page goes (back, or the turn to the piano): its audio's settings go with it.
AudioPlayer::~AudioPlayer() {
  state_.ref_tom = 0;
  state_.ref_velocidade = 100;
  state_.ref_trechoA = state_.ref_trechoB = 0;
}

// In the key the audio plays in: the stream's notes moved by the key, kept until either
// changes.
const std::vector<rt::NoteSegment>& AudioPlayer::noteTargets() const {
  if (!snd_) return noTargets_;
  const std::vector<rt::NoteSegment>& found = snd_->noteTargets();
  if (shape_.semitones == 0) return found;
  if (movedTargets_.size() != found.size() || movedBy_ != shape_.semitones) {
    movedTargets_ = found;
    for (rt::NoteSegment& s : movedTargets_) s.midiNote += shape_.semitones;
    movedBy_ = shape_.semitones;
  }
  return movedTargets_;
}

void AudioPlayer::playMp3() {
  stopChannel();
  resetShape();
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
  resetShape();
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
  drawLoop();
}

void AudioPlayer::drawLoop() {
  loopSpan_->clear();
  if (duration_ <= 0) return;
  const auto xOf = [this](double ms) {
    return kBarArea.x + kBarArea.width * std::clamp(ms / duration_, 0.0, 1.0);
  };
  if (shape_.looped()) {
    const double left = xOf(shape_.loopFromMs);
    loopSpan_->fillRect(
        {left, kBarArea.y, std::max(kMarkWidth, xOf(shape_.loopToMs) - left), kBarArea.height},
        kLoopColour, kLoopAlpha);
  } else if (loopStart_) {
    loopSpan_->fillRect(
        {xOf(*loopStart_) - kMarkWidth / 2, kBarArea.y, kMarkWidth, kBarArea.height}, kLoopColour);
  }
}

// A playing channel is started again at the point it has reached, shaped anew: the mixer
// fades the old one out as the new one fades in.
void AudioPlayer::applyShape(const rt::PlaybackShape& shape) {
  shape_ = shape;
  state_.ref_tom = shape_.semitones;
  state_.ref_velocidade = static_cast<int>(std::lround(shape_.tempo * 100));
  state_.ref_trechoA = shape_.looped() ? shape_.loopFromMs : 0;
  state_.ref_trechoB = shape_.looped() ? shape_.loopToMs : 0;
  if (channelPlaying_ && !moving_) {
    const double at = channelPosition();
    stopChannel();
    playFrom(at, volume_);
  }
  drawLoop();
}

void AudioPlayer::setKey(int semitones) {
  rt::PlaybackShape shape = shape_;
  shape.semitones =
      std::clamp(semitones, rt::PlaybackShape::kMinSemitones, rt::PlaybackShape::kMaxSemitones);
  if (shape.semitones != shape_.semitones) applyShape(shape);
}

void AudioPlayer::setTempo(double tempo) {
  rt::PlaybackShape shape = shape_;
  shape.tempo = std::clamp(tempo, rt::PlaybackShape::kMinTempo, rt::PlaybackShape::kMaxTempo);
  if (shape.tempo != shape_.tempo) applyShape(shape);
}

void AudioPlayer::resetShape() {
  loopStart_.reset();
  applyShape({});
}

AudioPlayer::LoopMark AudioPlayer::markLoopStart() {
  if (!snd_) return LoopMark::NoAudio;
  if (shape_.looped()) clearLoop();
  loopStart_ = playingPositionMs();
  drawLoop();
  return LoopMark::Started;
}

AudioPlayer::LoopMark AudioPlayer::markLoopEnd() {
  if (!snd_) return LoopMark::NoAudio;
  if (!loopStart_) return LoopMark::NoStart;
  const double a = *loopStart_;
  const double b = playingPositionMs();
  if (std::fabs(b - a) < rt::PlaybackShape::kMinLoopMs) return LoopMark::TooShort;
  rt::PlaybackShape shape = shape_;
  shape.loopFromMs = std::min(a, b);
  shape.loopToMs = std::max(a, b);
  loopStart_.reset();
  applyShape(shape);
  return b < a ? LoopMark::Swapped : LoopMark::Set;
}

void AudioPlayer::clearLoop() {
  loopStart_.reset();
  if (!shape_.looped()) return drawLoop();
  rt::PlaybackShape shape = shape_;
  shape.loopFromMs = shape.loopToMs = 0;
  applyShape(shape);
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
  if (shape_.looped() && (to < shape_.loopFromMs || to >= shape_.loopToMs)) {
    rt::PlaybackShape unlooped = shape_;
    unlooped.loopFromMs = unlooped.loopToMs = 0;
    applyShape(unlooped);
  }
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
  channel_ = snd_->play(ms, volume, shape_);
  volume_ = volume;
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
