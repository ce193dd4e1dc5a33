#include "browser/practice_sheet.h"

#include <algorithm>
#include <cmath>

#include "shell/elements.h"
#include "shell/scaling.h"

namespace tonvika {

namespace {

constexpr double kStripWidth = 1000;  // cantar_faixa_mc's design
constexpr double kStripHeight = 280;
constexpr double kStripMargin = 12;  // the bars and the line keep off the rounded edge
constexpr double kLineThickness = 8;
constexpr double kReadingWidth = 4;  // a capsule's length beyond its thickness: neighbours overlap
constexpr double kBarRadius = 6;
constexpr rt::Color kBarColour = 0x99AABB;
constexpr double kCentreEasing = 0.15;  // of the way to the new centre per refresh
constexpr double kDimmed = 0.35;        // "Nota inicial" with no note to play
constexpr rt::Color kLoopColour = 0xFFD54F;
constexpr double kLoopAlpha = 0.18;
// The piano's keys, C1 to B5: the note to play is moved by octaves into them.
constexpr int kLowestKeyMidi = 36;
constexpr int kHighestKeyMidi = 95;

double pitchOf(const rt::PitchReading& r) { return r.midiNote + r.cents / 100; }

// The pitch moved by octaves to within a tritone of `centre`.
double foldedNear(double pitch, double centre) {
  return pitch + 12 * std::round((centre - pitch) / 12);
}

// "Tom: -2", "Tom: 0", "Tom: +3".
std::string keyText(int semitones) {
  return "Tom: " + std::string(semitones > 0 ? "+" : "") + std::to_string(semitones);
}

}  // namespace

PracticeSheet::PracticeSheet(rt::Runtime& runtime, AppState& state, AudioPlayer& player,
                             PlayNote playNote)
    : runtime_(runtime),
      state_(state),
      player_(player),
      playNote_(std::move(playNote)),
      listener_(runtime, state),
      button_(makeNamed(runtime.art(), "bt_cantar_mc", "bt_cantar_mc")),
      view_(runtime.art().make("cantar_folha_mc")),
      strip_(element(*view_, "cantar_faixa")),
      readout_(element<rt::TextField>(*view_, "cantar_leitura")),
      target_(element<rt::TextField>(*view_, "cantar_alvo")),
      octave_(element<rt::TextField>(*view_, "cantar_oitava")),
      notice_(element<rt::TextField>(*view_, "cantar_aviso")),
      firstNote_(element(*view_, "bt_cantar_nota_inicial")),
      key_(element<rt::TextField>(*view_, "cantar_tom")),
      tempo_(element<rt::TextField>(*view_, "cantar_velocidade")),
      loopLine_(element<rt::TextField>(*view_, "cantar_trecho")) {
  targets_->setName("cantar_alvos");
  trace_->setName("cantar_traco");
  auto& strip = dynamic_cast<rt::Sprite&>(strip_);
  strip.addChildAt(targets_, 1);  // over the background, under the playing point's line
  strip.addChildAt(trace_, 2);
  auto onDown = [this](rt::DisplayObject& control, void (PracticeSheet::*handler)()) {
    presses_.push_back(control.addListener(rt::EventType::TouchDown,
                                           [this, handler](rt::Event&) { (this->*handler)(); }));
  };
  onDown(*button_, &PracticeSheet::toggle);
  onDown(element(*view_, "bt_cantar_fechar"), &PracticeSheet::close);
  onDown(firstNote_, &PracticeSheet::playFirstNote);
  listener_.setOnHeard([this](const HeardPitch& heard) { onHeard(heard); });
  setUpFitting();
}

void PracticeSheet::setUpFitting() {
  struct Control {
    const char* name;
    const char* label;
    std::function<void()> onPress;
  };
  const Control controls[] = {
      {"bt_cantar_tom_menos", "-", [this] { changeKey(-1); }},
      {"bt_cantar_tom_mais", "+", [this] { changeKey(1); }},
      {"bt_cantar_velocidade_menos", "-", [this] { changeTempo(-1); }},
      {"bt_cantar_velocidade_mais", "+", [this] { changeTempo(1); }},
      {"bt_cantar_a", "A", [this] { markA(); }},
      {"bt_cantar_b", "B", [this] { markB(); }},
      {"bt_cantar_limpar", "Limpar", [this] { clearLoop(); }},
      {"bt_cantar_original", "Original", [this] { resetFitting(); }},
  };
  for (const Control& c : controls) {
    auto& control = element<rt::MovieClip>(*view_, c.name);
    element<rt::TextField>(control, "rotulo").setText(c.label);
    presses_.push_back(control.addListener(rt::EventType::TouchDown,
                                           [onPress = c.onPress](rt::Event&) { onPress(); }));
  }
}

void PracticeSheet::changeKey(int by) { player_.setKey(player_.shape().semitones + by); }

// In whole steps of 5 %, so that the tempo shown is the tempo played.
void PracticeSheet::changeTempo(int steps) {
  const double percent = std::round(player_.shape().tempo * 100) + steps * kTempoStep * 100;
  player_.setTempo(percent / 100);
}

void PracticeSheet::resetFitting() {
  player_.resetShape();
  loopLine_.setText("Tom e velocidade originais, sem repetição");
}

void PracticeSheet::markA() {
  if (player_.markLoopStart() == AudioPlayer::LoopMark::NoAudio) {
    loopLine_.setText("Toque um áudio primeiro");
    return;
  }
  loopLine_.setText("A em " + minutesSeconds(*player_.loopStart()) + ": toque B no fim do trecho");
}

void PracticeSheet::markB() {
  const AudioPlayer::LoopMark mark = player_.markLoopEnd();
  const rt::PlaybackShape& shape = player_.shape();
  const std::string span =
      minutesSeconds(shape.loopFromMs) + " a " + minutesSeconds(shape.loopToMs);
  switch (mark) {
    case AudioPlayer::LoopMark::Set: loopLine_.setText("Repetindo de " + span); break;
    case AudioPlayer::LoopMark::Swapped:
      loopLine_.setText("B veio antes de A: trocados. Repetindo de " + span);
      break;
    case AudioPlayer::LoopMark::TooShort: loopLine_.setText(kLoopTooShort); break;
    case AudioPlayer::LoopMark::NoStart: loopLine_.setText("Toque A no início do trecho"); break;
    case AudioPlayer::LoopMark::NoAudio: loopLine_.setText("Toque um áudio primeiro"); break;
    case AudioPlayer::LoopMark::Started: break;
  }
  loopShown_ = shape.looped();
}

void PracticeSheet::clearLoop() {
  player_.clearLoop();
  loopLine_.setText("Repetição desligada");
  loopShown_ = false;
}

// A loop that went by itself (a move of the playing point outside it, another audio) is
// said to be gone.
void PracticeSheet::showFitting() {
  const rt::PlaybackShape& shape = player_.shape();
  key_.setText(keyText(shape.semitones));
  tempo_.setText("Velocidade: " + std::to_string(std::lround(shape.tempo * 100)) + " %");
  if (loopShown_ && !shape.looped()) {
    loopLine_.setText("Repetição desligada");
    loopShown_ = false;
  }
}

// The face is discarded with the sheet open: the microphone goes, and the sheet with it.
PracticeSheet::~PracticeSheet() { close(); }

void PracticeSheet::place(rt::Sprite& layer, const std::string& name) {
  view_->setName(name);
  rt::MovieClip& playerView = *player_.view();
  button_->setX(kButtonX);
  button_->setY(kButtonY);
  playerView.addChild(button_);
  resizeMe(*view_, state_.ref_screenResolutionX);
  view_->setY(state_.ref_screenResolutionY - view_->height());
  layer_ = &layer;
}

void PracticeSheet::toggle() {
  if (open_)
    close();
  else
    open();
}

// Without a microphone the sheet opens all the same, and says so.
void PracticeSheet::open() {
  if (open_) return;
  open_ = true;
  points_.clear();
  lastComparison_.reset();
  stripNowMs_ = player_.playingPositionMs();
  listener_.start();
  button_->gotoAndStop(kOnPicture);
  if (layer_) layer_->addChild(view_);
  refreshes_ = runtime_.scheduler().onFrame([this] { onRefresh(); });
  onRefresh();
}

void PracticeSheet::close() {
  if (!open_) return;
  open_ = false;
  refreshes_.cancel();
  listener_.stop();
  button_->gotoAndStop(kOffPicture);
  if (layer_) layer_->removeChild(view_.get());
}

void PracticeSheet::playFirstNote() {
  const auto& targets = player_.noteTargets();
  if (targets.empty() || !playNote_) return;
  int note = targets.front().midiNote;
  while (note < kLowestKeyMidi) note += 12;
  while (note > kHighestKeyMidi) note -= 12;
  playNote_(note);
}

const rt::NoteSegment* PracticeSheet::targetAt(double stripMs) const {
  return rt::segmentAt(player_.noteTargets(), stripMs);
}

// The target under way, else the next one: what the singer is about to sing.
const rt::NoteSegment* PracticeSheet::targetAround(double stripMs) const {
  if (const rt::NoteSegment* now = targetAt(stripMs)) return now;
  const auto& targets = player_.noteTargets();
  auto next = std::find_if(targets.begin(), targets.end(),
                           [&](const rt::NoteSegment& s) { return s.startMs > stripMs; });
  return next == targets.end() ? nullptr : &*next;
}

// A reading joins the line where the playing point was when it was sung, folded into the
// octave of the target there (or of the strip's middle), so that singing an octave away from
// the guide is no error. While the audio does not play, only the readout follows the voice.
void PracticeSheet::onHeard(const HeardPitch& heard) {
  if (!heard.reading.voiced) {
    lastComparison_.reset();
    return;
  }
  const double stripMs = stripNowMs_ - (runtime_.now() - heard.atMs) * player_.shape().tempo;
  const rt::NoteSegment* target = targetAt(stripMs);
  TracePoint point{stripMs, foldedNear(pitchOf(heard.reading), centre_), kNoTargetColour};
  lastComparison_.reset();
  if (target) {
    lastComparison_ = rt::compareWithTarget(heard.reading, target->midiNote);
    if (lastComparison_) {
      point.pitch = target->midiNote + lastComparison_->cents / 100;
      point.colour = colourForCents(lastComparison_->cents);
    }
  }
  if (player_.playing()) points_.push_back(point);
}

void PracticeSheet::onRefresh() {
  if (player_.playing()) stripNowMs_ = player_.playingPositionMs();
  // A move of the playing point or another audio leaves no line ahead of it.
  while (!points_.empty() && points_.back().stripMs > stripNowMs_) points_.pop_back();
  while (!points_.empty() && points_.front().stripMs < stripNowMs_ - kPastMs) points_.pop_front();
  followCentre();
  drawTargets();
  drawTrace();
  showTexts();
}

// The strip's middle follows the targets in view while they fit in it together; when they do
// not (a guide's reference chord far under its melody), the target under way or next, which
// is what the singer sings. Without targets it follows the voice.
void PracticeSheet::followCentre() {
  const auto& targets = player_.noteTargets();
  double low = 1e9, high = -1e9;
  for (const rt::NoteSegment& s : targets) {
    if (s.endMs < stripNowMs_ - kPastMs || s.startMs > stripNowMs_ + kStripMs - kPastMs) continue;
    low = std::min(low, static_cast<double>(s.midiNote));
    high = std::max(high, static_cast<double>(s.midiNote));
  }
  const rt::NoteSegment* sung = targetAround(stripNowMs_);
  double goal = centre_;
  if (low <= high && (high - low <= kSemitonesShown - 1 || !sung))
    goal = (low + high) / 2;
  else if (sung)
    goal = sung->midiNote;
  else if (listener_.latest().voiced)
    goal = pitchOf(listener_.latest());
  centre_ += (goal - centre_) * kCentreEasing;
}

double PracticeSheet::xOf(double stripMs) const {
  return (stripMs - (stripNowMs_ - kPastMs)) / kStripMs * kStripWidth;
}

double PracticeSheet::yOf(double pitch) const {
  const double semitone = (kStripHeight - 2 * kStripMargin) / kSemitonesShown;
  return kStripHeight / 2 - (pitch - centre_) * semitone;
}

void PracticeSheet::drawTargets() {
  targets_->clear();
  const rt::PlaybackShape& shape = player_.shape();
  if (shape.looped()) {  // the loop's span behind the notes
    const double left = std::max(xOf(shape.loopFromMs), kStripMargin);
    const double right = std::min(xOf(shape.loopToMs), kStripWidth - kStripMargin);
    if (right > left) {
      targets_->fillRect({left, kStripMargin, right - left, kStripHeight - 2 * kStripMargin},
                         kLoopColour, kLoopAlpha);
    }
  }
  const double semitone = (kStripHeight - 2 * kStripMargin) / kSemitonesShown;
  for (const rt::NoteSegment& s : player_.noteTargets()) {
    const double left = std::max(xOf(s.startMs), kStripMargin);
    const double right = std::min(xOf(s.endMs), kStripWidth - kStripMargin);
    const double y = yOf(s.midiNote) - semitone / 2;
    if (right <= left || y < kStripMargin || y + semitone > kStripHeight - kStripMargin) continue;
    targets_->fillRoundRect({left, y, right - left, semitone}, kBarRadius, kBarColour);
  }
}

// One short capsule per reading, so that neighbours join into a line of their colours.
void PracticeSheet::drawTrace() {
  trace_->clear();
  for (const TracePoint& p : points_) {
    const double x = xOf(p.stripMs);
    const double y = yOf(p.pitch);
    if (x < kStripMargin || y < kStripMargin || y > kStripHeight - kStripMargin) continue;
    trace_->fillRoundRect({x - kLineThickness / 2, y - kLineThickness / 2,
                           kLineThickness + kReadingWidth, kLineThickness},
                          kLineThickness / 2, p.colour);
  }
}

void PracticeSheet::showTexts() {
  const rt::PitchReading& sung = listener_.latest();
  readout_.setText(rt::readoutText(sung));
  rt::TextFormat format = readout_.format();
  format.color = lastComparison_ ? colourForCents(lastComparison_->cents) : kNoTargetColour;
  readout_.setFormat(format);
  const rt::NoteSegment* target = targetAround(stripNowMs_);
  target_.setText(target ? rt::noteName(target->midiNote) : "");
  octave_.setText(lastComparison_ && sung.voiced ? octaveText(lastComparison_->octaves) : "");
  notice_.setText(listener_.problem());
  showFitting();
  firstNote_.setAlpha(player_.noteTargets().empty() ? kDimmed : 1);
}

}  // namespace tonvika
