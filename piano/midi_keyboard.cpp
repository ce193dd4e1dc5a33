#include "piano/midi_keyboard.h"

#include <algorithm>

namespace tonvika {

std::optional<int> keyForMidiNote(int note) {
  const int key = note - kMidiNoteOfC1;
  if (key < 0 || key >= KeyTable::kKeys) return std::nullopt;
  return key;
}

double volumeForVelocity(int velocity) { return std::clamp(velocity, 0, 127) / 127.0; }

MidiKeyboard::MidiKeyboard(rt::MidiInput* input, Keyboard& keyboard) : keyboard_(keyboard) {
  if (input) subscription_ = input->listen([this](const rt::MidiEvent& e) { onEvent(e); });
}

void MidiKeyboard::onEvent(const rt::MidiEvent& event) {
  if (!keyboard_.shown()) return;
  using Type = rt::MidiEvent::Type;
  const std::optional<int> key = keyForMidiNote(event.note);
  switch (event.type) {
    case Type::NoteOn:
      if (!key) return;
      heldKeys_[event.source].insert(*key);
      keyboard_.onPress(*key, volumeForVelocity(event.velocity));
      break;
    // A note held while the piano was built still releases its key.
    case Type::NoteOff:
      if (!key) return;
      heldKeys_[event.source].erase(*key);
      keyboard_.onUnpress(*key);
      break;
    case Type::Pedal:
      if (event.pedalDown) {
        pedalsDown_.insert(event.source);
      } else {
        pedalsDown_.erase(event.source);
      }
      keyboard_.setPedal(!pedalsDown_.empty());
      break;
    case Type::AllOff: letGo(event.source); break;
  }
}

void MidiKeyboard::letGo(int source) {
  const std::set<int> held = std::move(heldKeys_[source]);
  heldKeys_.erase(source);
  pedalsDown_.erase(source);
  keyboard_.setPedal(!pedalsDown_.empty());
  for (const int key : held) keyboard_.onUnpress(key);
}

}  // namespace tonvika
