// The sixty keys of the piano, C1 to B5: identifiers, colours, the names the note display
// shows, the major and minor triads built on the keys of octaves 1 to 4, and the keys a
// release returns to rest. Computed once from the rules of the keyboard, never typed in.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonvika {

enum class KeyColour { White, Black };
struct Chord {
  std::array<int, 3> keys{};  // root, third, fifth
  std::string label;          // "C4 + D#4 + G4"
};

struct KeyEntry {
  int index = 0;   // 12 x (octave - 1) + place; C1 is 0, C3 (middle C) 24, B5 59
  std::string id;  // "C4", "C4S" for the sharp
  int octave = 1;  // 1 to 5
  int place = 0;   // 0 to 11 in rising pitch, C = 0
  KeyColour colour = KeyColour::White;
  std::string aloneLabel;             // what the note display shows when the key sounds by itself
  std::optional<Chord> major, minor;  // octaves 1 to 4 only
  std::vector<int> releaseSet;        // root, both thirds and the fifth; octave 5: the key
};

// What a press sounds: the display text and the keys to set playing, in order.
struct PressPlan {
  std::string label;
  std::vector<int> keys;
};

class KeyTable {
 public:
  static constexpr int kKeys = 60;
  static constexpr int kKeysWithChords = 48;  // octaves 1 to 4
  static constexpr int kFirstMidiNote = 36;   // C1: key i sounds MIDI note 36 + i

  KeyTable();

  const std::vector<KeyEntry>& entries() const { return entries_; }
  // Throws std::out_of_range outside 0 to 59.
  const KeyEntry& at(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
  std::optional<int> indexOf(std::string_view id) const;
  // Throws std::out_of_range for an unknown identifier.
  const KeyEntry& byId(std::string_view id) const;

  // `chords` is "off", "+" (major triads) or "-" (minor triads); octave 5 always sounds alone,
  // and any other value sounds the key alone too.
  PressPlan pressPlan(int index, const std::string& chords) const;
  const std::vector<int>& releaseSet(int index) const { return at(index).releaseSet; }

 private:
  std::vector<KeyEntry> entries_;
};

}  // namespace tonvika
