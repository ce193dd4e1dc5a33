// MIDI keyboards on the piano face. A note-on presses the key it names as a touch-down does
// (the chord of the chord mode, its label on the note display, the key lit), at the note's
// velocity as volume; its note-off releases the key as a touch-up does. The sustain pedal holds
// the sound as Sustain does, for as long as any keyboard holds it down. Notes outside C1 .. B5
// are not on the piano. A keyboard that lets go of everything (unplugged) releases the notes it
// held and its pedal: no key stays down, and with Sustain off nothing sounds on.
//
// While the piano is shown it lets the note lane sound the notes on their keyboard's thread:
// the lane gets the samples each note sounds in the current chord mode (once the samples are
// decoded), and a note-on that comes with its voices started is pressed without sounding again.
#pragma once

#include <map>
#include <optional>
#include <set>

#include "runtime/midi/midi_input.h"

#include "piano/keyboard.h"

namespace tonvika {

inline constexpr int kMidiNoteOfC1 = 36;  // key index 0; C3, middle C, is note 60

// The key a MIDI note plays, if it is one of the sixty.
std::optional<int> keyForMidiNote(int note);
// A note's volume: its velocity of 127 is a touch's full volume.
double volumeForVelocity(int velocity);

class MidiKeyboard {
 public:
  // `input` may be null (a platform without MIDI): then nothing is heard. `lane` may be null
  // too: every note then sounds from the event thread. A new keyboard goes on the stage in the
  // turn it is made, and opens the lane at once.
  MidiKeyboard(rt::MidiInput* input, rt::NoteLane* lane, Keyboard& keyboard);
  ~MidiKeyboard();
  MidiKeyboard(const MidiKeyboard&) = delete;
  MidiKeyboard& operator=(const MidiKeyboard&) = delete;

  // The chord mode changed: the lane follows.
  void chordModeChanged() { openLane(keyboard_.shown()); }

 private:
  void onEvent(const rt::MidiEvent& event);
  void letGo(int source);
  void openLane(bool shown);
  rt::NoteLane::Keymap keymapFor(const std::string& chords) const;

  Keyboard& keyboard_;
  rt::NoteLane* lane_;
  std::map<int, std::set<int>> heldKeys_;  // by source: the keys its notes hold down
  std::set<int> pedalsDown_;               // the sources whose pedal is down
  rt::MidiSubscription subscription_;
};

}  // namespace tonvika
