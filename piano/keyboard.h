// The keyboard Teclas: sixty keys that sound on a touch-down and come to rest on a touch-up or
// when the finger slides off, and the computer keyboard that plays C2 to B4.
//
// A key is a clip whose frame 1 is its resting picture; its playing state runs once through
// the frames after it (the key going down) and holds on its last. Entering the playing state
// starts the key's sample from the beginning; coming to rest does not stop it. The idle rule:
// whenever a key comes to rest with Sustain 0 and no sustain pedal held, every sound of the app
// stops.
//
// A press sounds before anything else of it happens (the pictures, the note display), with
// nothing allocated on the way. A touch or a key of the computer keyboard sounds sooner still:
// the keys are the stage's press targets, so their voices are queued before the touch-down's
// hit test and before the key-down's listeners (on the desktop, as soon as the press is read
// off the window system).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

#include "shell/app_state.h"

#include "piano/key_table.h"
#include "piano/piano_samples.h"

namespace tonvika {

// The 36 characters of the computer keyboard, in the order of the keys they play from C2 up
// to B4: the digit row and the three letter rows of a QWERTY keyboard.
inline constexpr std::string_view kKeyCharacters = "1234567890QWERTYUIOPASDFGHJKLZXCVBNM";
inline constexpr int kFirstCharacterKey = 12;  // C2

// The key an upper-case character of the map plays, if it is one of the 36.
std::optional<int> keyForCharacter(std::uint32_t character);
// The character that plays a key, 0 for keys without one.
char characterForKey(int key);

class Keyboard {
 public:
  // `teclas` holds the 60 keys named by their identifiers; `visorKey` is the note display.
  Keyboard(rt::Runtime& runtime, AppState& state, const PianoSamples& samples,
           rt::MovieClip& teclas, rt::TextField& visorKey);
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // onPressC1 ... onPressB5 and onUnpressC1 ... onUnpressB5, by key index. A touch sounds at
  // full volume, a MIDI keyboard at its note's.
  void onPress(int key, double volume = 1);
  // A press whose sound has already started in the chord mode `chords` (a MIDI note on the
  // note lane): the rest of it, in that mode, so that the keys lit are the keys heard.
  void showPress(int key, const std::string& chords);
  void onUnpress(int key);
  // The keys have moved, or something over them has shown or hidden: where touches land on
  // them is measured again.
  void keysMoved();
  // A MIDI keyboard's sustain pedal holds the sound as Sustain 1 does, while it is down. Let up
  // with Sustain 0 and no key playing, it silences what it held, as a piano's dampers do.
  void setPedal(bool down);

  // The computer keyboard, attached to the stage's key events while the keyboard is shown.
  void myKeyDown(const rt::KeyEvent& event);
  void myKeyUp(const rt::KeyEvent& event);

  bool playing(int key) const;
  // The key of the latest press (a chord's root), none before the first.
  std::optional<int> lastPressed() const { return lastPressed_; }
  const KeyTable& table() const { return table_; }
  bool shown() const;  // on the stage: only then do the keys hear the keyboards
  // The samples a press on the key sounds in a chord mode, in the order they start.
  std::vector<rt::SampleId> samplesFor(int key, const std::string& chords) const;
  const std::string& chordMode() const { return state_.chords; }

 private:
  void bindKey(int key);
  void touchPress(int key, const rt::Event& event);
  bool takesKeyDown(const rt::KeyEvent& event) const;
  int keyAhead(const rt::KeyEvent& event);  // sounds the key it plays; its index or kNoTarget
  void sound(int key, double volume);
  void setPlaying(int key);
  void setIdle(int key);
  void applyIdleRule();
  bool sustained() const { return state_.Sustain != 0 || pedal_; }

  rt::Runtime& runtime_;
  AppState& state_;
  const PianoSamples& samples_;
  rt::MovieClip& teclas_;
  rt::TextField& visorKey_;
  KeyTable table_;
  std::array<rt::MovieClip*, KeyTable::kKeys> keys_{};
  // The key codes held down (OBJ_keys), each with the piano key its key-down pressed (none for
  // keys outside the map). The key-up releases exactly that key's set, so keys whose code is
  // not their character (keypad digits, shifted digits) never leave a key playing.
  std::map<int, std::optional<int>> heldKeys_;
  bool pedal_ = false;
  std::optional<int> lastPressed_;
  // The keys' touches and the computer keyboard's keys: a screen that is gone hears nothing.
  std::vector<rt::ListenerHandle> listeners_;
  rt::ListenerHandle pressTargets_;
};

}  // namespace tonvika
