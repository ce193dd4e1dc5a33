// piano/key_table: the sixty keys checked against a reference table.
// Identifiers, colours and labels, the triads, and the keys a release returns to rest.
#include "piano/key_table.h"

#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace tonvika {
namespace {

// One key's id, then its label with chords off, in major and in minor. A row's position in the
// table is also the key's index, so rows can't be reordered.
struct Row {
  const char* key;
  const char* alone;
  const char* major;
  const char* minor;
};

// The reference table of the keyboard: every key of octaves 1 to 4 with its three labels.
const Row kRows[] = {
    {"C1", "C1", "C1 + E1 + G1", "C1 + D#1 + G1"},
    {"C1S", "C#1 / D♭1", "C#1 + F1 + G#1", "C#1 + E1 + G#1"},
    {"D1", "D1", "D1 + F#1 + A1", "D1 + F1 + A1"},
    {"D1S", "D#1 / E♭1", "D#1 + G1 + B♭1", "D#1 + F#1 + B♭1"},
    {"E1", "E1", "E1 + G#1 + B1", "E1 + G1 + B1"},
    {"F1", "F1", "F1 + A1 + C2", "F1 + G#1 + C2"},
    {"F1S", "F#1 / G♭1", "F#1 + B♭1 + C#2", "F#1 + A1 + C#2"},
    {"G1", "G1", "G1 + B1 + D2", "G1 + B♭1 + D2"},
    {"G1S", "G#1 / A♭1", "G#1 + C2 + D#2", "G#1 + B1 + D#2"},
    {"A1", "A1", "A1 + C#2 + E2", "A1 + C2 + E2"},
    {"A1S", "A#1 / B♭1", "B♭1 + D2 + F2", "B♭1 + C#2 + F2"},
    {"B1", "B1", "B1 + D#2 + F#2", "B1 + D2 + F#2"},
    {"C2", "C2", "C2 + E2 + G2", "C2 + D#2 + G2"},
    {"C2S", "C#2 / D♭2", "C#2 + F2 + G#2", "C#2 + E2 + G#2"},
    {"D2", "D2", "D2 + F#2 + A2", "D2 + F2 + A2"},
    {"D2S", "D#2 / E♭2", "D#2 + G2 + B♭2", "D#2 + F#2 + B♭2"},
    {"E2", "E2", "E2 + G#2 + B2", "E2 + G2 + B2"},
    {"F2", "F2", "F2 + A2 + C3", "F2 + G#2 + C3"},
    {"F2S", "F#2 / G♭2", "F#2 + B♭2 + C#3", "F#2 + A2 + C#3"},
    {"G2", "G2", "G2 + B2 + D3", "G2 + B♭2 + D3"},
    {"G2S", "G#2 / A♭2", "G#2 + C3 + D#3", "G#2 + B2 + D#3"},
    {"A2", "A2", "A2 + C#3 + E3", "A2 + C3 + E3"},
    {"A2S", "A#2 / B♭2", "B♭2 + D3 + F3", "B♭2 + C#3 + F3"},
    {"B2", "B2", "B2 + D#3 + F#3", "B2 + D3 + F#3"},
    {"C3", "C3", "C3 + E3 + G3", "C3 + D#3 + G3"},
    {"C3S", "C#3 / D♭3", "C#3 + F3 + G#3", "C#3 + E3 + G#3"},
    {"D3", "D3", "D3 + F#3 + A3", "D3 + F3 + A3"},
    {"D3S", "D#3 / E♭3", "D#3 + G3 + B♭3", "D#3 + F#3 + B♭3"},
    {"E3", "E3", "E3 + G#3 + B3", "E3 + G3 + B3"},
    {"F3", "F3", "F3 + A3 + C4", "F3 + G#3 + C4"},
    {"F3S", "F#3 / G♭3", "F#3 + B♭3 + C#4", "F#3 + A3 + C#4"},
    {"G3", "G3", "G3 + B3 + D4", "G3 + B♭3 + D4"},
    {"G3S", "G#3 / A♭3", "G#3 + C4 + D#4", "G#3 + B3 + D#4"},
    {"A3", "A3", "A3 + C#4 + E4", "A3 + C4 + E4"},
    {"A3S", "A#3 / B♭3", "B♭3 + D4 + F4", "B♭3 + C#4 + F4"},
    {"B3", "B3", "B3 + D#4 + F#4", "B3 + D4 + F#4"},
    {"C4", "C4", "C4 + E4 + G4", "C4 + D#4 + G4"},
    {"C4S", "C#4 / D♭4", "C#4 + F4 + G#4", "C#4 + E4 + G#4"},
    {"D4", "D4", "D4 + F#4 + A4", "D4 + F4 + A4"},
    {"D4S", "D#4 / E♭4", "D#4 + G4 + B♭4", "D#4 + F#4 + B♭4"},
    {"E4", "E4", "E4 + G#4 + B4", "E4 + G4 + B4"},
    {"F4", "F4", "F4 + A4 + C5", "F4 + G#4 + C5"},
    {"F4S", "F#4 / G♭4", "F#4 + B♭4 + C#5", "F#4 + A4 + C#5"},
    {"G4", "G4", "G4 + B4 + D5", "G4 + B♭4 + D5"},
    {"G4S", "G#4 / A♭4", "G#4 + C5 + D#5", "G#4 + B4 + D#5"},
    {"A4", "A4", "A4 + C#5 + E5", "A4 + C5 + E5"},
    {"A4S", "A#4 / B♭4", "B♭4 + D5 + F5", "B♭4 + C#5 + F5"},
    {"B4", "B4", "B4 + D#5 + F#5", "B4 + D5 + F#5"},
};

// A name as written in a label ("C#4", "B♭4", "D5") back to the one key it denotes.
int keyNamed(const KeyTable& table, const std::string& name) {
  // Labels and ids spell black keys differently: a label puts the sign before the octave, an id
  // ends in S. "C#4" becomes "C4S" and "B♭4" becomes "A4S"; a natural such as "D5" is already an
  // id.
  std::string id = name;
  // The flat sign takes three bytes in UTF-8, hence the 3 below. In "B♭4" it is found at 1, so the
  // substring from 4 is the octave "4", and the flat of B is the key named after A.
  if (auto flat = id.find("\u266D"); flat != std::string::npos) {
    EXPECT_EQ(id[0], 'B') << "only B carries a flat inside a chord: " << name;
    return table.byId(std::string("A") + id.substr(flat + 3) + "S").index;
  }
  // The sharp is removed before the S is appended, so the octave digit ends up between letter and
  // S: "G#1" to "G1" to "G1S".
  if (auto sharp = id.find('#'); sharp != std::string::npos) id = id.erase(sharp, 1) + "S";
  return table.byId(id).index;
}

// Splits a chord label at each " + " and keeps the order of its names, so the result can be
// compared directly with a plan's keys. "C1 + E1 + G1" gives 0, 4, 7; a label without a separator
// gives one key.
std::vector<int> keysOfLabel(const KeyTable& table, const std::string& label) {
  std::vector<int> keys;
  std::string::size_type start = 0;
  while (true) {
    auto plus = label.find(" + ", start);
    // For the last name `plus` is npos, and the huge count that results is cut by substr to the
    // end of the label.
    keys.push_back(keyNamed(table, label.substr(start, plus - start)));
    if (plus == std::string::npos) return keys;
    start = plus + 3;
  }
}

TEST(KeyTable, EveryKeyOfOctavesOneToFourMatchesTheReferenceTable) {
  KeyTable table;
  // Four octaves of twelve keys. The loop uses the row number as key index, so a lost or extra row
  // must stop the test here.
  ASSERT_EQ(std::size(kRows), 48u);
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    SCOPED_TRACE(row.key);
    const KeyEntry& entry = table.at(static_cast<int>(i));
    EXPECT_EQ(entry.id, row.key);
    EXPECT_EQ(table.pressPlan(entry.index, "off").label, row.alone);
    PressPlan major = table.pressPlan(entry.index, "+");
    PressPlan minor = table.pressPlan(entry.index, "-");
    EXPECT_EQ(major.label, row.major);
    EXPECT_EQ(minor.label, row.minor);
    // Each name in a chord label is the key that sounds, in the order root, third, fifth.
    EXPECT_EQ(major.keys, keysOfLabel(table, row.major));
    EXPECT_EQ(minor.keys, keysOfLabel(table, row.minor));
    // Checks the intervals apart from the labels: a major triad is the root plus 4 and 7
    // semitones, a minor one plus 3 and 7. For E4, index 40, major is 40, 44, 47, which is E4,
    // G4S, B4.
    EXPECT_EQ(major.keys, (std::vector<int>{entry.index, entry.index + 4, entry.index + 7}));
    EXPECT_EQ(minor.keys, (std::vector<int>{entry.index, entry.index + 3, entry.index + 7}));
    // The release set is the union of both triads in ascending order, without repeating the shared
    // root and fifth. It therefore covers the key's press whichever chord mode was on: C1 gives 0,
    // 3, 4, 7.
    EXPECT_EQ(table.releaseSet(entry.index),
              (std::vector<int>{entry.index, entry.index + 3, entry.index + 4, entry.index + 7}));
  }
}

TEST(KeyTable, OctaveFiveSoundsAloneInEveryModeWithItsLabels) {
  const std::pair<const char*, const char*> kOctaveFive[] = {{"C5", "C5"},
                                                             {"C5S", "C#5 / D\u266D5"},
                                                             {"D5", "D5"},
                                                             {"D5S", "D#5 / E\u266D5"},
                                                             {"E5", "E5"},
                                                             {"F5", "F5"},
                                                             {"F5S", "F#5 / G\u266D5"},
                                                             {"G5", "G5"},
                                                             {"G5S", "G#5 / A\u266D5"},
                                                             {"A5", "A5"},
                                                             {"A5S", "A#5 / B\u266D5"},
                                                             {"B5", "B5"}};
  KeyTable table;
  // C5 follows the 48 keys of octaves 1 to 4. The index goes up by one per entry, so the list
  // above must stay in keyboard order.
  int index = 48;
  for (const auto& [id, label] : kOctaveFive) {
    SCOPED_TRACE(id);
    const KeyEntry& entry = table.byId(id);
    EXPECT_EQ(entry.index, index++);
    // With neither triad present, all three modes below must fall back to the single key and its
    // plain label.
    EXPECT_FALSE(entry.major || entry.minor);
    for (const char* chords : {"off", "+", "-"}) {
      PressPlan plan = table.pressPlan(entry.index, chords);
      EXPECT_EQ(plan.label, label);
      EXPECT_EQ(plan.keys, std::vector<int>{entry.index});
    }
    EXPECT_EQ(table.releaseSet(entry.index), std::vector<int>{entry.index});
  }
}

TEST(KeyTable, PlansAndReleaseSetsOfTheEdgeKeys) {
  KeyTable table;
  // Joins the ids in the order given, without sorting, so the comparisons below also check the
  // order of the keys.
  auto ids = [&](const std::vector<int>& keys) {
    std::string out;
    for (int k : keys) out += (out.empty() ? "" : " ") + table.at(k).id;
    return out;
  };
  auto plan = [&](const char* key, const char* chords) {
    return table.pressPlan(table.byId(key).index, chords);
  };
  // B4 is the last key with triads, and both upper notes lie in octave 5. The label writes D#5
  // where the id is D5S, so label and keys are checked separately.
  EXPECT_EQ(plan("B4", "+").label, "B4 + D#5 + F#5");
  EXPECT_EQ(ids(plan("B4", "+").keys), "B4 D5S F5S");
  // The same key is spelled B♭ as the root of its chord but shows both names, A# first, when it
  // sounds alone.
  EXPECT_EQ(plan("A1S", "+").label, "B\u266D1 + D2 + F2");
  EXPECT_EQ(ids(plan("A1S", "+").keys), "A1S D2 F2");
  EXPECT_EQ(plan("A1S", "off").label, "A#1 / B\u266D1");
  EXPECT_EQ(plan("E4", "-").label, "E4 + G4 + B4");
  EXPECT_EQ(plan("F4", "-").label, "F4 + G#4 + C5");
  EXPECT_EQ(plan("G4", "-").label, "G4 + B\u266D4 + D5");
  EXPECT_EQ(ids(table.releaseSet(table.byId("C4").index)), "C4 D4S E4 G4");
  EXPECT_EQ(ids(table.releaseSet(table.byId("E1").index)), "E1 G1 G1S B1");
  // Index 47 gives 47, 50, 51 and 54: the set runs on into octave 5 instead of stopping at the
  // octave's end.
  EXPECT_EQ(ids(table.releaseSet(table.byId("B4").index)), "B4 D5 D5S F5S");
  EXPECT_EQ(ids(table.releaseSet(table.byId("C5").index)), "C5");
  // The highest key a triad reaches is F5S, the fifth of B4.
  EXPECT_EQ(table.at(47).major->keys[2], table.byId("F5S").index);
  // An unknown chord mode sounds the key alone.
  EXPECT_EQ(plan("C4", "").label, "C4");
}

TEST(KeyTable, LookupsAreTotalOverTheSixtyKeysAndNothingElse) {
  KeyTable table;
  int white = 0, black = 0;
  for (int i = 0; i < KeyTable::kKeys; ++i) {
    const KeyEntry& entry = table.at(i);
    // Index to id and back must return the same index, which also proves that no two keys share an
    // id.
    EXPECT_EQ(table.indexOf(entry.id), i);
    // Octaves count from 1 and places from 0 at C. G3S has octave 3 and place 8, so its index is
    // 12 * 2 + 8 = 32.
    EXPECT_EQ(entry.index, 12 * (entry.octave - 1) + entry.place);
    (entry.colour == KeyColour::White ? white : black) += 1;
    EXPECT_EQ(entry.colour == KeyColour::Black, entry.id.back() == 'S') << entry.id;
    // The flat sign is U+266D, never the letter b.
    EXPECT_EQ(entry.aloneLabel.find('b'), std::string::npos);
  }
  // Each of the five octaves has seven white and five black keys.
  EXPECT_EQ(white, 35);
  EXPECT_EQ(black, 25);
  EXPECT_EQ(table.byId("C1").index, 0);
  EXPECT_EQ(table.byId("C3").index, 24);
  EXPECT_EQ(table.byId("B4").index, 47);
  EXPECT_EQ(table.byId("B5").index, 59);
  // The literal is split before the "1" because a \x escape takes in every hex digit that follows;
  // joined, the octave digit would become part of the last byte.
  EXPECT_EQ(table.at(1).aloneLabel,
            "C#1 / D\xE2\x99\xAD"
            "1");
  // An unknown id gives an empty result here, while byId throws. C6 lies past the last octave, B
  // has no black key above it, and ids are case-sensitive.
  EXPECT_FALSE(table.indexOf("C6"));
  EXPECT_FALSE(table.indexOf("B1S"));
  EXPECT_FALSE(table.indexOf("c4"));
  // A spelling used in labels is not an id, even though it names a real key.
  EXPECT_THROW(table.byId("D\u266D4"), std::out_of_range);
  EXPECT_THROW(table.at(60), std::out_of_range);
  // The index is signed, so the range check has to hold at both ends: 0 to 59 are valid.
  EXPECT_THROW(table.at(-1), std::out_of_range);
}

}  // namespace
}  // namespace tonvika
