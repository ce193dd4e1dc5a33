/*
 * Works out every key's entry in the constructor by arithmetic on its index, then answers lookups
 * from that table without changing it. Place and octave are the remainder and quotient by twelve,
 * and the names, colour, triads and release set follow from the index. A press plan asks chordFor
 * first and falls back to the key alone.
 */
#include "piano/key_table.h"

#include <stdexcept>

namespace tonvika {

namespace {

constexpr int kPlacesPerOctave = 12;
constexpr int kMajorThird = 4;
constexpr int kMinorThird = 3;
constexpr int kFifth = 7;
const char* const kFlatSign = "\u266D";

// Per place in the octave: the letter, and whether the key is the sharp of that letter.
constexpr char kLetters[kPlacesPerOctave] = {'C', 'C', 'D', 'D', 'E', 'F',
                                             'F', 'G', 'G', 'A', 'A', 'B'};
constexpr bool kSharp[kPlacesPerOctave] = {false, true,  false, true,  false, false,
                                           true,  false, true,  false, true,  false};

// Wraps after G, so that G# is also named A♭.
char nextLetter(char letter) { return letter == 'G' ? 'A' : static_cast<char>(letter + 1); }

std::string octaveDigit(int index) { return std::to_string(index / kPlacesPerOctave + 1); }

// Index 25 is place 1 of octave 3 and gives "C3S": the sharp mark follows the octave, unlike in
// the labels.
std::string identifier(int index) {
  int place = index % kPlacesPerOctave;
  return kLetters[place] + octaveDigit(index) + (kSharp[place] ? "S" : "");
}

// "C4"; a black key by both its names: "C#4 / D♭4".
std::string aloneName(int index) {
  int place = index % kPlacesPerOctave;
  std::string octave = octaveDigit(index);
  if (!kSharp[place]) return kLetters[place] + octave;
  // The brackets make "#" part of a string first; a char plus a literal would be pointer
  // arithmetic.
  return kLetters[place] + ("#" + octave) + " / " + nextLetter(kLetters[place]) + kFlatSign +
         octave;
}

// Inside a chord a black key is its sharp, except the A-sharp key, always the flat of B.
std::string chordName(int index) {
  int place = index % kPlacesPerOctave;
  std::string octave = octaveDigit(index);
  if (!kSharp[place]) return kLetters[place] + octave;
  if (kLetters[place] == 'A') return std::string("B") + kFlatSign + octave;
  return kLetters[place] + ("#" + octave);
}

// Root 24 with a minor third gives keys 24, 27, 31 and "C3 + D#3 + G3".
Chord triad(int root, int third) {
  Chord chord;
  chord.keys = {root, root + third, root + kFifth};
  chord.label =
      chordName(root) + " + " + chordName(root + third) + " + " + chordName(root + kFifth);
  return chord;
}

KeyEntry makeEntry(int index) {
  KeyEntry e;
  e.index = index;
  e.id = identifier(index);
  e.octave = index / kPlacesPerOctave + 1;
  e.place = index % kPlacesPerOctave;
  e.colour = kSharp[e.place] ? KeyColour::Black : KeyColour::White;
  e.aloneLabel = aloneName(index);
  // The last root, 47, has its fifth at 54, still inside the table.
  if (index < KeyTable::kKeysWithChords) {
    e.major = triad(index, kMajorThird);
    e.minor = triad(index, kMinorThird);
    // A release is not told the chord mode, so both thirds are listed: after a mode switch with
    // the key down, its chord still comes to rest.
    e.releaseSet = {index, index + kMinorThird, index + kMajorThird, index + kFifth};
  } else {
    e.releaseSet = {index};
  }
  return e;
}

}  // namespace

KeyTable::KeyTable() {
  entries_.reserve(kKeys);
  // Index order puts each entry at the position at() reads.
  for (int i = 0; i < kKeys; ++i) entries_.push_back(makeEntry(i));
}

std::optional<int> KeyTable::indexOf(std::string_view id) const {
  for (const KeyEntry& e : entries_) {
    if (e.id == id) return e.index;
  }
  return std::nullopt;
}

const KeyEntry& KeyTable::byId(std::string_view id) const {
  std::optional<int> index = indexOf(id);
  if (!index) throw std::out_of_range("no piano key " + std::string(id));
  return at(*index);
}

PressPlan KeyTable::pressPlan(int index, const std::string& chords) const {
  const Chord* chord = chordFor(index, chords);
  if (!chord) return {at(index).aloneLabel, {index}};
  return {chord->label, {chord->keys.begin(), chord->keys.end()}};
}

// Null when the mode names no triad or the key has none; otherwise a pointer into this table,
// valid while it lives. A bad index throws in every mode.
const Chord* KeyTable::chordFor(int index, const std::string& chords) const {
  const KeyEntry& e = at(index);
  const std::optional<Chord>* chord = chords == "+" ? &e.major : chords == "-" ? &e.minor : nullptr;
  return chord && *chord ? &**chord : nullptr;
}

}  // namespace tonvika
