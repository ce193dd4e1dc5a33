// piano/midi_keyboard: MIDI keyboards playing the piano, heard through the app's audio.
// Notes to keys, velocities, chords, the sustain pedal, keyboards plugged in and unplugged,
// notes that sound from their keyboard's thread before the event thread hears of them, and a
// random mix of every way to play that never leaves a note behind.
#include "piano/midi_keyboard.h"

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "piano/key_table.h"

#include "tests/support/piano_fixture.h"

namespace tonvika::testing {
namespace {

using Names = std::vector<std::string>;

void send(rt::MidiInbox& keyboard, std::uint8_t status, int data1, int data2) {
  const std::uint8_t message[] = {status, static_cast<std::uint8_t>(data1),
                                  static_cast<std::uint8_t>(data2)};
  keyboard.post(message, sizeof message);
}

TEST(MidiNotes, TheSixtyKeysAreNotes36To95AndVelocityIsVolume) {
  KeyTable table;
  struct Case {
    int note;
    const char* key;  // nullptr: not on the piano
  };
  for (const Case c :
       {Case{0, nullptr}, Case{35, nullptr}, Case{36, "C1"}, Case{37, "C1S"}, Case{59, "B2"},
        Case{60, "C3"}, Case{69, "A3"}, Case{95, "B5"}, Case{96, nullptr}, Case{127, nullptr}}) {
    const std::optional<int> key = keyForMidiNote(c.note);
    ASSERT_EQ(key.has_value(), c.key != nullptr) << c.note;
    if (key) {
      EXPECT_EQ(table.at(*key).id, c.key) << c.note;
    }
  }
  EXPECT_EQ(volumeForVelocity(127), 1.0);
  EXPECT_NEAR(volumeForVelocity(64), 0.504, 0.001);
  EXPECT_NEAR(volumeForVelocity(1), 0.0079, 0.0001);
}

class MidiKeyboard : public PianoFixture {
 protected:
  void noteOn(int note, int velocity = 100) {
    send(*keys, 0x90, note, velocity);
    harness.advance(0);
  }
  void noteOff(int note) {
    send(*keys, 0x80, note, 0);
    harness.advance(0);
  }
  void pedal(bool down) {
    send(*keys, 0xB0, 64, down ? 127 : 0);
    harness.advance(0);
  }
  float peakOfNextBuffers() {
    float loudest = 0;
    for (int i = 0; i < 8; ++i) {
      harness.advance(256 / 48.0);
      for (float v : harness.audioDevice().lastBuffer()) loudest = std::max(loudest, std::abs(v));
    }
    return loudest;
  }
  // The note lane takes notes once the piano's samples are decoded.
  void waitForSamples() {
    while (!harness.runtime().audio().samplesReady())
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A message from the keyboard's own thread, the event thread not told yet.
  void sendFromItsThread(std::uint8_t status, int data1, int data2) {
    std::thread([&] { send(*keys, status, data1, data2); }).join();
  }
  float peakOfNextBuffer() {
    float loudest = 0;
    for (float v : harness.audioDevice().pull()) loudest = std::max(loudest, std::abs(v));
    return loudest;
  }
  std::shared_ptr<rt::MidiInbox> keys = harness.midi().plug();
};

TEST_F(MidiKeyboard, ANoteOnSoundsAndLightsItsKeyAndTheNoteOffReleasesIt) {
  enterAt(2);
  noteOn(60);
  EXPECT_EQ(visor(), "C3");
  EXPECT_EQ(sounding(), Names{"C3"});
  EXPECT_TRUE(playing("C3"));  // lit as a touch lights it
  noteOn(95);                  // the top key, outside the octaves in view
  EXPECT_EQ(sounding(), (Names{"B5", "C3"}));
  noteOn(35);  // below C1 and above B5: not on the piano
  noteOn(96);
  EXPECT_EQ(visor(), "B5");
  EXPECT_EQ(sounding(), (Names{"B5", "C3"}));
  noteOff(60);
  EXPECT_FALSE(playing("C3"));
  EXPECT_EQ(visor(), "");
  EXPECT_EQ(sounding(), Names{});  // Sustain 0: the first key at rest silences all
  EXPECT_TRUE(playing("B5"));      // and B5 stays down until its own note-off
  send(*keys, 0x90, 95, 0);        // a note-on of velocity 0 is a note-off
  harness.advance(0);
  EXPECT_FALSE(playing("B5"));
}

// Below the limiter's knee, where the output is the voice as it is.
TEST_F(MidiKeyboard, TheVelocityIsTheVolume) {
  std::map<int, float> peaks;
  for (int velocity : {64, 32, 8}) {
    enterAt(2);
    noteOn(69, velocity);
    peaks[velocity] = peakOfNextBuffers();
    noteOff(69);
    harness.advance(20);  // its fade is over before the next note
  }
  ASSERT_GT(peaks[64], 0.05f);
  ASSERT_LT(peaks[64], 0.7f);
  EXPECT_NEAR(peaks[32] / peaks[64], 32 / 64.0, 0.01);
  EXPECT_NEAR(peaks[8] / peaks[64], 8 / 64.0, 0.01);
}

TEST_F(MidiKeyboard, TheChordModeAppliesAsForTheComputerKeyboard) {
  enterAt(3, "-");
  noteOn(69);  // A3
  EXPECT_EQ(visor(), "A3 + C4 + E4");
  EXPECT_EQ(sounding(), (Names{"A3", "C4", "E4"}));
  noteOff(69);
  for (const char* key : {"A3", "C4", "C4S", "E4"}) EXPECT_FALSE(playing(key)) << key;
  state.chords = "+";
  noteOn(95);  // octave 5 sounds alone
  EXPECT_EQ(sounding(), Names{"B5"});
}

TEST_F(MidiKeyboard, ThePedalSustainsWhileHeldAndItsReleaseSilencesWhatItHeld) {
  enterAt(2);
  pedal(true);
  EXPECT_EQ(state.Sustain, 0);  // the gear menu's setting is the user's own
  noteOn(60);
  noteOn(64);
  noteOff(60);
  noteOff(64);
  EXPECT_EQ(sounding(), (Names{"C3", "E3"}));  // ringing on, keys at rest
  EXPECT_FALSE(playing("C3"));
  noteOn(67);
  pedal(false);  // a key still held down: it sounds on, and so does what the pedal held
  EXPECT_EQ(sounding(), (Names{"C3", "E3", "G3"}));
  noteOff(67);  // the first key at rest without sustain silences everything
  EXPECT_EQ(sounding(), Names{});

  pedal(true);
  noteOn(60);
  noteOff(60);
  pedal(false);  // no key held: the pedal's release silences what it held
  EXPECT_EQ(sounding(), Names{});
  harness.advance(20);  // the stop's short fade
  EXPECT_EQ(peakOfNextBuffers(), 0.0f);
}

TEST_F(MidiKeyboard, WithSustainOnThePedalsReleaseStopsNothing) {
  enterAt(2, "off", 1);
  pedal(true);
  noteOn(60);
  noteOff(60);
  pedal(false);
  EXPECT_EQ(sounding(), Names{"C3"});
}

TEST_F(MidiKeyboard, TwoKeyboardsPedalsHoldTogether) {
  enterAt(2);
  auto other = harness.midi().plug();
  pedal(true);
  send(*other, 0xB0, 64, 100);
  send(*other, 0x90, 62, 80);
  send(*other, 0x80, 62, 0);
  harness.advance(0);
  pedal(false);  // the other keyboard still holds its pedal down
  EXPECT_EQ(sounding(), Names{"D3"});
  send(*other, 0xB0, 64, 0);
  harness.advance(0);
  EXPECT_EQ(sounding(), Names{});
}

TEST_F(MidiKeyboard, AKeyboardUnpluggedMidNoteLeavesNothingSoundingAndOnePluggedInIsHeard) {
  enterAt(2, "+");
  noteOn(60);
  pedal(true);
  EXPECT_EQ(sounding(), (Names{"C3", "E3", "G3"}));
  keys->unplug();
  harness.advance(0);
  for (const char* key : {"C3", "E3", "G3"}) EXPECT_FALSE(playing(key)) << key;
  EXPECT_EQ(sounding(), Names{});
  harness.advance(20);  // the stop's short fade
  EXPECT_EQ(peakOfNextBuffers(), 0.0f);

  keys = harness.midi().plug();  // another one, plugged in while the piano is shown
  noteOn(62);
  EXPECT_EQ(sounding(), (Names{"A3", "D3", "F3S"}));
  noteOff(62);  // its pedal is up: the unplugged one's went with it
  EXPECT_EQ(sounding(), Names{});
}

TEST_F(MidiKeyboard, OnlyThePianoFaceHearsTheKeyboards) {
  enterAt(2);
  leavePiano();
  noteOn(60);
  EXPECT_EQ(sounding(), Names{});
  enterAt(2);
  noteOn(60);
  EXPECT_EQ(sounding(), Names{"C3"});
  enterAt(2);  // a new screen after a turn: the held note still releases its key
  noteOn(60);
  EXPECT_TRUE(playing("C3"));
  noteOff(60);
  EXPECT_FALSE(playing("C3"));
}

TEST_F(MidiKeyboard, ANoteOnSoundsFromItsKeyboardsThreadOnceAndTheEventThreadDoesTheRest) {
  waitForSamples();
  for (const char* chords : {"off", "+"}) {
    enterAt(2, chords);
    sendFromItsThread(0x90, 60, 127);
    EXPECT_GT(peakOfNextBuffer(), 0.05f) << chords;  // heard before the event thread runs
    EXPECT_FALSE(playing("C3"));
    harness.advance(0);
    EXPECT_TRUE(playing("C3"));
    const Names once = std::string(chords) == "off" ? Names{"C3"} : Names{"C3", "E3", "G3"};
    EXPECT_EQ(sounding(), once) << chords;  // not started again by the event thread
    noteOff(60);
    EXPECT_EQ(sounding(), Names{});
  }
}

// The chord mode changed after the note came and before the event thread got it: the keys lit
// are those that sound.
TEST_F(MidiKeyboard, ANoteFromTheKeyboardsThreadLightsTheChordItSounds) {
  waitForSamples();
  enterAt(3, "-");
  sendFromItsThread(0x90, 69, 127);  // A3 minor
  state.chords = "off";
  harness.advance(0);
  EXPECT_EQ(visor(), "A3 + C4 + E4");
  EXPECT_EQ(sounding(), (Names{"A3", "C4", "E4"}));
  for (const char* key : {"A3", "C4", "E4"}) EXPECT_TRUE(playing(key)) << key;
  noteOff(69);
  noteOn(69);  // the next note follows the mode as it is now
  EXPECT_EQ(visor(), "A3");
  EXPECT_EQ(sounding(), Names{"A3"});
}

TEST_F(MidiKeyboard, OffThePianoFaceNothingSoundsFromTheKeyboardsThread) {
  waitForSamples();
  enterAt(2);
  leavePiano();
  sendFromItsThread(0x90, 60, 127);
  EXPECT_EQ(peakOfNextBuffer(), 0.0f);
  harness.advance(0);
  EXPECT_EQ(sounding(), Names{});
  enterAt(2);
  sendFromItsThread(0x90, 30, 127);  // below C1: not on the piano, from either thread
  EXPECT_EQ(peakOfNextBuffer(), 0.0f);
  harness.advance(0);
  EXPECT_EQ(sounding(), Names{});
}

// A stop-all silences the notes that came before it, even those the event thread has not
// handled yet; the stop-all a note-off makes spares the note-on that came after it, as when
// one key is let go and the next pressed at once.
TEST_F(MidiKeyboard, AStopAllSilencesTheNotesBeforeItAndSparesThoseAfterIt) {
  waitForSamples();
  enterAt(2);
  sendFromItsThread(0x90, 60, 127);
  harness.runtime().audio().stopAll();  // the event thread's, before it hears of the note
  harness.advance(0);
  EXPECT_TRUE(playing("C3"));  // the key is pressed all the same
  EXPECT_EQ(sounding(), Names{});
  harness.advance(20);
  EXPECT_EQ(peakOfNextBuffers(), 0.0f);
  noteOff(60);

  noteOn(62);
  sendFromItsThread(0x80, 62, 0);  // legato: D3 let go, E3 pressed, before the event thread
  sendFromItsThread(0x90, 64, 127);
  harness.advance(0);
  EXPECT_FALSE(playing("D3"));
  EXPECT_TRUE(playing("E3"));
  EXPECT_EQ(sounding(), Names{"E3"});
  EXPECT_GT(peakOfNextBuffers(), 0.05f);
}

TEST_F(MidiKeyboard, ANoteFromTheKeyboardsThreadIsReleasedAndHeldByThePedal) {
  waitForSamples();
  enterAt(2);
  sendFromItsThread(0x90, 60, 127);
  harness.advance(0);
  noteOff(60);
  EXPECT_FALSE(playing("C3"));
  EXPECT_EQ(sounding(), Names{});
  harness.advance(20);
  EXPECT_EQ(peakOfNextBuffers(), 0.0f);

  pedal(true);
  sendFromItsThread(0x90, 64, 127);
  sendFromItsThread(0x80, 64, 0);
  harness.advance(0);
  EXPECT_EQ(sounding(), Names{"E3"});
  EXPECT_GT(peakOfNextBuffers(), 0.05f);
  pedal(false);
  EXPECT_EQ(sounding(), Names{});
  harness.advance(20);
  EXPECT_EQ(peakOfNextBuffers(), 0.0f);

  sendFromItsThread(0x90, 67, 127);  // unplugged mid-note
  keys->unplug();
  harness.advance(0);
  EXPECT_FALSE(playing("G3"));
  EXPECT_EQ(sounding(), Names{});
}

// Random players: touches, the computer keyboard, three MIDI keyboards (notes, pedals,
// unplugging), the gear's sustain, the chord mode and turns of the device, 100,000 events in
// all. Every so often everyone lets go of everything: then no key may be left down, and with
// sustain off nothing may sound.
TEST_F(MidiKeyboard, NoNoteIsLeftBehindByAnyMixOfPlayers) {
  KeyTable table;
  std::mt19937 random(2026);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  waitForSamples();  // from the first note on, the lane takes what it can
  bool anyOnTheLane = false;
  rt::MidiSubscription watch = harness.midi().listen([&](const rt::MidiEvent& e) {
    if (e.lane.count > 0) anyOnTheLane = true;
  });
  enterAt(2);
  std::vector<std::shared_ptr<rt::MidiInbox>> boards{keys, harness.midi().plug(),
                                                     harness.midi().plug()};
  std::vector<std::set<int>> notesDown(boards.size());
  std::vector<bool> pedalDown(boards.size(), false);
  std::set<char> lettersDown;
  std::optional<std::string> touched;
  bool onPiano = true;

  auto letGoOfEverything = [&] {
    for (std::size_t b = 0; b < boards.size(); ++b) {
      for (int note : notesDown[b]) send(*boards[b], 0x80, note, 0);
      notesDown[b].clear();
      if (pedalDown[b]) send(*boards[b], 0xB0, 64, 0);
      pedalDown[b] = false;
    }
    harness.advance(0);
    for (char c : lettersDown) harness.keyUp(c, static_cast<std::uint32_t>(c));
    lettersDown.clear();
    if (touched) liftKey(*touched);
    touched.reset();
  };
  auto expectNothingLeft = [&](int event) {
    for (const KeyEntry& key : table.entries())
      ASSERT_FALSE(playing(key.id)) << key.id << " left down after event " << event;
    if (state.Sustain == 0) {
      // a key that came to rest last silenced everything; if none did, press and lift one
      const std::string inView = table.at((static_cast<int>(state.oitavas) - 1) * 12).id;
      touchKey(inView);
      liftKey(inView);
      ASSERT_EQ(sounding(), Names{}) << "after event " << event;
    }
  };

  constexpr int kEvents = 100000;
  for (int event = 0; event < kEvents; ++event) {
    const int what = pick(100);
    const std::size_t b = static_cast<std::size_t>(pick(static_cast<int>(boards.size())));
    if (what < 40) {  // a note on or off, now and then one outside the piano
      const int note = 30 + pick(72);
      if (notesDown[b].count(note) || pick(4) == 0) {
        send(*boards[b], 0x80, note, 0);
        notesDown[b].erase(note);
      } else {
        send(*boards[b], 0x90, note, 1 + pick(127));
        notesDown[b].insert(note);
      }
    } else if (what < 46) {
      pedalDown[b] = !pedalDown[b];
      send(*boards[b], 0xB0, 64, pedalDown[b] ? 64 + pick(64) : pick(64));
    } else if (what < 47) {  // unplugged mid-note, and a new one plugged in
      boards[b]->unplug();
      boards[b] = harness.midi().plug();
      notesDown[b].clear();
      pedalDown[b] = false;
    } else if (what < 62 && onPiano) {  // a touch in the octaves in view
      if (touched) {
        liftKey(*touched);
        touched.reset();
      } else {
        const int first = (static_cast<int>(state.oitavas) - 1) * 12;
        touched = table.at(first + pick(24)).id;
        touchKey(*touched);
      }
    } else if (what < 80) {  // the computer keyboard
      const char c = kKeyCharacters[static_cast<std::size_t>(pick(36))];
      if (lettersDown.count(c)) {
        harness.keyUp(c, static_cast<std::uint32_t>(c));
        lettersDown.erase(c);
      } else {
        harness.keyDown(c, static_cast<std::uint32_t>(c));
        lettersDown.insert(c);
      }
    } else if (what < 84) {
      state.Sustain = state.Sustain == 0 ? 1 : 0;
    } else if (what < 88) {
      const char* modes[] = {"off", "+", "-"};
      state.chords = modes[pick(3)];
    } else if (what < 90) {  // a turn: away from the piano, or back to a new one
      if (touched) liftKey(*touched);
      touched.reset();
      if (onPiano) {
        leavePiano();
      } else {
        state.oitavas = 1 + pick(4);
        enterPiano();
      }
      onPiano = !onPiano;
    } else if (what < 99) {
      harness.advance(pick(10));
    } else if (onPiano) {
      letGoOfEverything();
      expectNothingLeft(event);
    }
    if (what < 47 && pick(3) == 0) harness.advance(0);
  }
  if (!onPiano) enterPiano();
  letGoOfEverything();
  expectNothingLeft(kEvents);
  EXPECT_TRUE(anyOnTheLane);
}

}  // namespace
}  // namespace tonvika::testing
