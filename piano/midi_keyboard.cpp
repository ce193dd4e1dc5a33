#include "piano/midi_keyboard.h"

#include <algorithm>
#include <array>
#include <string>

namespace tonvika {

std::optional<int> keyForMidiNote(int note) {
  const int key = note - kMidiNoteOfC1;
  if (key < 0 || key >= KeyTable::kKeys) return std::nullopt;
  return key;
}

double volumeForVelocity(int velocity) { return rt::velocityVolume(velocity); }

namespace {

// The lane's keymap of each chord mode, by index; any other mode sounds the keys alone, as
// "off" does.
constexpr std::array<const char*, 3> kKeymapModes{"off", "+", "-"};
int keymapIndex(const std::string& chords) { return chords == "+" ? 1 : chords == "-" ? 2 : 0; }

}  // namespace

MidiKeyboard::MidiKeyboard(rt::MidiInput* input, rt::NoteLane* lane, Keyboard& keyboard)
    : keyboard_(keyboard), lane_(input ? lane : nullptr) {
  if (input) subscription_ = input->listen([this](const rt::MidiEvent& e) { onEvent(e); });
  openLane(true);
}

MidiKeyboard::~MidiKeyboard() { openLane(false); }

void MidiKeyboard::openLane(bool shown) {
  if (!lane_) return;
  const int index = keymapIndex(keyboard_.chordMode());
  if (shown && !lane_->hasKeymap(index) && lane_->samplesReady())
    lane_->setKeymap(index, keymapFor(keyboard_.chordMode()));
  lane_->select(shown ? index : -1);  // a keymap not set yet (samples decoding) selects none
}

rt::NoteLane::Keymap MidiKeyboard::keymapFor(const std::string& chords) const {
  rt::NoteLane::Keymap keymap;
  for (int note = 0; note < rt::NoteLane::kNotes; ++note) {
    if (const std::optional<int> key = keyForMidiNote(note))
      keymap[static_cast<std::size_t>(note)] = keyboard_.samplesFor(*key, chords);
  }
  return keymap;
}

// Each event also brings the lane in line with what the piano is now.
void MidiKeyboard::onEvent(const rt::MidiEvent& event) {
  openLane(keyboard_.shown());
  if (!keyboard_.shown()) return;
  using Type = rt::MidiEvent::Type;
  const std::optional<int> key = keyForMidiNote(event.note);
  switch (event.type) {
    case Type::NoteOn:
      if (!key) return;
      heldKeys_[event.source].insert(*key);
      if (event.lane.count > 0) {
        keyboard_.showPress(*key, kKeymapModes.at(static_cast<std::size_t>(event.lane.keymap)));
      } else {
        keyboard_.onPress(*key, volumeForVelocity(event.velocity));
      }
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
