#include "piano/keyboard.h"

#include "shell/elements.h"

namespace tonvika {

namespace {

constexpr int kRestingFrame = 1;
constexpr int kFirstPlayingFrame = 2;

std::uint32_t upperCase(std::uint32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

}  // namespace

std::optional<int> keyForCharacter(std::uint32_t character) {
  if (character == 0 || character > 0x7F) return std::nullopt;
  std::size_t place = kKeyCharacters.find(static_cast<char>(character));
  if (place == std::string_view::npos) return std::nullopt;
  return kFirstCharacterKey + static_cast<int>(place);
}

char characterForKey(int key) {
  int place = key - kFirstCharacterKey;
  bool mapped = place >= 0 && place < static_cast<int>(kKeyCharacters.size());
  return mapped ? kKeyCharacters[static_cast<std::size_t>(place)] : '\0';
}

Keyboard::Keyboard(rt::Runtime& runtime, AppState& state, const PianoSamples& samples,
                   rt::MovieClip& teclas, rt::TextField& visorKey)
    : runtime_(runtime), state_(state), samples_(samples), teclas_(teclas), visorKey_(visorKey) {
  for (const KeyEntry& entry : table_.entries()) {
    keys_[static_cast<std::size_t>(entry.index)] = &element<rt::MovieClip>(teclas_, entry.id);
    bindKey(entry.index);
  }
  // Every key starts at rest, and the idle rule runs for each: one stop-all silences for all.
  for (rt::MovieClip* key : keys_) key->gotoAndStop(kRestingFrame);
  applyIdleRule();
  listeners_.push_back(
      runtime_.stage().addKeyDown([this](const rt::KeyEvent& e) { myKeyDown(e); }));
  listeners_.push_back(runtime_.stage().addKeyUp([this](const rt::KeyEvent& e) { myKeyUp(e); }));
  std::vector<rt::PressRegions::Target> targets;
  for (int key = 0; key < KeyTable::kKeys; ++key)
    targets.push_back({keys_[static_cast<std::size_t>(key)], key});
  pressTargets_ = runtime_.stage().publishPressTargets(
      teclas_, std::move(targets), [this](int key) { sound(key, 1); },
      [this](const rt::KeyEvent& e) { return keyAhead(e); });
}

void Keyboard::keysMoved() { runtime_.stage().measurePressTargets(); }

void Keyboard::bindKey(int key) {
  rt::MovieClip& clip = *keys_[static_cast<std::size_t>(key)];
  listeners_.push_back(clip.addListener(rt::EventType::TouchDown,
                                        [this, key](rt::Event& e) { touchPress(key, e); }));
  listeners_.push_back(
      clip.addListener(rt::EventType::TouchUp, [this, key](rt::Event&) { onUnpress(key); }));
  listeners_.push_back(
      clip.addListener(rt::EventType::RollOut, [this, key](rt::Event&) { onUnpress(key); }));
  // The playing state holds on its last picture until the key is set idle.
  rt::MovieClip* self = &clip;
  clip.setFrameScript(clip.totalFrames(), [self] { self->stop(); });
}

void Keyboard::onPress(int key, double volume) {
  sound(key, volume);
  showPress(key, state_.chords);
}

// Sounded already when the stage found the key among its press targets.
void Keyboard::touchPress(int key, const rt::Event& event) {
  if (event.pressedAhead != key) sound(key, 1);
  showPress(key, state_.chords);
}

void Keyboard::showPress(int key, const std::string& chords) {
  lastPressed_ = key;
  PressPlan plan = table_.pressPlan(key, chords);
  visorKey_.setText(plan.label);
  for (int member : plan.keys) setPlaying(member);
}

// The key's sample, or its triad's in the order root, third, fifth.
void Keyboard::sound(int key, double volume) {
  if (const Chord* chord = table_.chordFor(key, state_.chords)) {
    for (int member : chord->keys) runtime_.audio().playSample(samples_.sample(member), volume);
  } else {
    runtime_.audio().playSample(samples_.sample(key), volume);
  }
}

std::vector<rt::SampleId> Keyboard::samplesFor(int key, const std::string& chords) const {
  if (const Chord* chord = table_.chordFor(key, chords)) {
    std::vector<rt::SampleId> ids;
    for (int member : chord->keys) ids.push_back(samples_.sample(member));
    return ids;
  }
  return {samples_.sample(key)};
}

void Keyboard::onUnpress(int key) {
  visorKey_.setText("");
  for (int member : table_.releaseSet(key)) setIdle(member);
}

void Keyboard::setPedal(bool down) {
  if (down == pedal_) return;
  pedal_ = down;
  if (down || sustained()) return;
  for (int key = 0; key < KeyTable::kKeys; ++key) {
    if (playing(key)) return;
  }
  runtime_.audio().stopAll();
}

bool Keyboard::playing(int key) const {
  return keys_.at(static_cast<std::size_t>(key))->currentFrame() != kRestingFrame;
}

// A key already playing starts again from its first playing picture (its new voice has been
// started by sound()).
void Keyboard::setPlaying(int key) {
  rt::MovieClip& clip = *keys_.at(static_cast<std::size_t>(key));
  clip.gotoAndStop(kRestingFrame);
  clip.gotoAndPlay(kFirstPlayingFrame);
}

void Keyboard::setIdle(int key) {
  if (!playing(key)) return;
  keys_[static_cast<std::size_t>(key)]->gotoAndStop(kRestingFrame);
  applyIdleRule();
}

void Keyboard::applyIdleRule() {
  if (!sustained()) runtime_.audio().stopAll();
}

bool Keyboard::shown() const { return teclas_.onStage(); }

// Shown, and not the auto-repeat of a held key.
bool Keyboard::takesKeyDown(const rt::KeyEvent& event) const {
  return shown() && !heldKeys_.count(event.keyCode);
}

int Keyboard::keyAhead(const rt::KeyEvent& event) {
  std::optional<int> key =
      takesKeyDown(event) ? keyForCharacter(upperCase(event.charCode)) : std::nullopt;
  if (!key) return rt::PressRegions::kNoTarget;
  sound(*key, 1);
  return *key;
}

// Sounded already when the stage handed the key-down to keyAhead.
void Keyboard::myKeyDown(const rt::KeyEvent& event) {
  if (!takesKeyDown(event)) return;
  std::optional<int> key = keyForCharacter(upperCase(event.charCode));
  if (key) {
    if (event.pressedAhead != *key) sound(*key, 1);
    showPress(*key, state_.chords);
  }
  heldKeys_[event.keyCode] = key;
}

void Keyboard::myKeyUp(const rt::KeyEvent& event) {
  if (!shown()) return;
  auto held = heldKeys_.find(event.keyCode);
  // A key held down before this keyboard was built: its code, read as a character, names
  // the key (letters and main-block digits have their character as their code).
  std::optional<int> key = held != heldKeys_.end()
                               ? held->second
                               : keyForCharacter(static_cast<std::uint32_t>(event.keyCode));
  if (key) {
    for (int member : table_.releaseSet(*key)) setIdle(member);
  }
  if (held != heldKeys_.end()) heldKeys_.erase(held);
  visorKey_.setText("");
}

}  // namespace tonvika
