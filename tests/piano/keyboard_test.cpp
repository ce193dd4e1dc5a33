// piano/keyboard: playing the keyboard, heard through the app's audio.
// Touches on the keys and the computer keyboard and its map, chords, sustain and the idle rule.
#include "piano/keyboard.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "runtime/display/inspect.h"

#include "piano/key_table.h"

#include "tests/support/full_hit_walk.h"
#include "tests/support/piano_fixture.h"
#include "tests/support/test_names.h"

namespace tonvika::testing {
namespace {

using Names = std::vector<std::string>;

constexpr int kShift = 16;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int code(char upper) { return static_cast<int>(upper); }
std::uint32_t lower(char upper) { return static_cast<std::uint32_t>(upper - 'A' + 'a'); }

TEST(ComputerKeyboardMap, ThirtySixCharactersPlayC2UpToB4) {
  KeyTable table;
  const std::map<char, const char*> kSamples = {{'1', "C2"}, {'0', "A2"}, {'Q', "A2S"}, {'W', "B2"},
                                                {'E', "C3"}, {'F', "B3"}, {'G', "C4"},  {'L', "E4"},
                                                {'Z', "F4"}, {'C', "G4"}, {'M', "B4"}};
  for (const auto& [character, key] : kSamples) {
    EXPECT_EQ(table.at(*keyForCharacter(static_cast<std::uint32_t>(character))).id, key)
        << character;
  }
  for (int key = 0; key < KeyTable::kKeys; ++key) {
    char character = characterForKey(key);
    bool mapped = key >= table.byId("C2").index && key <= table.byId("B4").index;
    EXPECT_EQ(character != '\0', mapped) << table.at(key).id;
    if (mapped) {
      EXPECT_EQ(keyForCharacter(static_cast<std::uint32_t>(character)), key);
    }
  }
  for (std::uint32_t unmapped : {std::uint32_t{'q'}, std::uint32_t{'!'}, std::uint32_t{0},
                                 std::uint32_t{0xE7}, std::uint32_t{0x266D}}) {
    EXPECT_FALSE(keyForCharacter(unmapped)) << unmapped;
  }
}

class Keyboard : public PianoFixture {
 protected:
  void letterDown(char upper) { harness.keyDown(code(upper), lower(upper)); }
  void letterUp(char upper) { harness.keyUp(code(upper), lower(upper)); }
  // The loudest sample of the device's last buffer.
  float peak() {
    float loudest = 0;
    for (float v : harness.audioDevice().lastBuffer()) loudest = std::max(loudest, std::abs(v));
    return loudest;
  }
};

TEST_F(Keyboard, ATouchSoundsTheKeyAndItsPicturesRunOnceAndHold) {
  enterAt(2);
  touchKey("C3");
  EXPECT_EQ(visor(), "C3");
  EXPECT_EQ(sounding(), Names{"C3"});
  EXPECT_EQ(frame("piano_mc/C3"), 2);
  harness.advance(200);
  EXPECT_EQ(frame("piano_mc/C3"), 4);  // the key is down and stays down
  EXPECT_EQ(sounding(), Names{"C3"});
  liftKey("C3");
  EXPECT_EQ(visor(), "");
  EXPECT_FALSE(playing("C3"));
  EXPECT_EQ(sounding(), Names{});
}

TEST_F(Keyboard, MajorTriadOnE4AndItsRelease) {
  enterAt(3, "+");
  touchKey("E4");
  EXPECT_EQ(visor(), "E4 + G#4 + B4");
  EXPECT_EQ(sounding(), (Names{"B4", "E4", "G4S"}));
  for (const char* key : {"E4", "G4S", "B4"}) EXPECT_TRUE(playing(key)) << key;
  EXPECT_FALSE(playing("G4"));
  liftKey("E4");
  EXPECT_EQ(visor(), "");
  for (const char* key : {"E4", "G4", "G4S", "B4"}) EXPECT_FALSE(playing(key)) << key;
  EXPECT_EQ(sounding(), Names{});
}

TEST_F(Keyboard, OctaveFiveSoundsAloneWhateverTheChordMode) {
  for (const char* chords : {"off", "+", "-"}) {
    enterAt(4, chords);
    touchKey("A5S");
    EXPECT_EQ(visor(), "A#5 / B\u266D5") << chords;
    EXPECT_EQ(sounding(), Names{"A5S"}) << chords;
    liftKey("A5S");
  }
}

TEST_F(Keyboard, SlidingOffAKeyReleasesItAndDoesNotSoundTheNextOne) {
  enterAt(2);
  touchKey("C3");
  rt::Point d3 = rt::centreOnStage(harness.get("piano_mc/D3"));
  harness.touchMoveTo(d3.x, d3.y);
  EXPECT_FALSE(playing("C3"));
  EXPECT_FALSE(playing("D3"));
  EXPECT_EQ(visor(), "");
  EXPECT_EQ(sounding(), Names{});
}

// A second finger comes down before the first is lifted: the first key is released.
TEST_F(Keyboard, ASecondTouchDownReleasesTheFirstKey) {
  enterAt(2);
  touchKey("C3");
  harness.advance(200);
  touchKey("E3");
  EXPECT_FALSE(playing("C3"));  // back on its resting picture
  EXPECT_EQ(visor(), "E3");
  EXPECT_EQ(sounding(), Names{"E3"});
  liftKey("E3");
  EXPECT_EQ(sounding(), Names{});
}

TEST_F(Keyboard, ATouchUpOverAnotherKeyRunsThatKeysRelease) {
  enterAt(3, "+");
  letterDown('G');  // C4 + E4 + G4, held on the computer keyboard
  rt::Point e4 = rt::centreOnStage(harness.get("piano_mc/E4"));
  harness.touchDownAt(e4.x, 300);  // above the keys, on the screen's background
  harness.touchUpAt(e4.x, e4.y);
  EXPECT_EQ(visor(), "");
  EXPECT_FALSE(playing("E4"));
  EXPECT_FALSE(playing("G4"));
  EXPECT_TRUE(playing("C4"));  // not in the release set of E4
}

TEST_F(Keyboard, WithSustainOffAReleaseSilencesAChordHeldOnTheComputerKeyboard) {
  enterAt(2, "+");
  letterDown('E');  // C3 + E3 + G3
  touchKey("D3");
  EXPECT_EQ(sounding(), (Names{"A3", "C3", "D3", "E3", "F3S", "G3"}));
  liftKey("D3");
  EXPECT_EQ(sounding(), Names{});
  // The held keys keep their pictures until their own key-up.
  for (const char* key : {"C3", "E3", "G3"}) EXPECT_TRUE(playing(key)) << key;
  letterUp('E');
  for (const char* key : {"C3", "E3", "G3"}) EXPECT_FALSE(playing(key)) << key;
}

TEST_F(Keyboard, WithSustainOnSamplesRingOnUntilAKeyComesToRestWithSustainOff) {
  enterAt(2, "off", 1);
  touchKey("C3");
  liftKey("C3");
  EXPECT_EQ(visor(), "");
  EXPECT_FALSE(playing("C3"));
  EXPECT_EQ(sounding(), Names{"C3"});
  harness.tap("piano_mc/bt_gear");
  harness.tap("piano_mc/bt_gear_menu_sustain");
  EXPECT_EQ(state.Sustain, 0);
  EXPECT_EQ(sounding(), Names{"C3"});  // the switch itself stops nothing
  harness.tap("piano_mc/bt_gear");
  touchKey("D3");
  EXPECT_EQ(sounding(), (Names{"C3", "D3"}));
  liftKey("D3");
  EXPECT_EQ(sounding(), Names{});
}

TEST_F(Keyboard, AKeyAlreadyPlayingStartsAgain) {
  enterAt(2);
  letterDown('E');  // C3
  harness.advance(200);
  ASSERT_EQ(frame("piano_mc/C3"), 4);
  touchKey("C3");
  EXPECT_EQ(frame("piano_mc/C3"), 2);
  EXPECT_EQ(sounding(), (Names{"C3", "C3"}));  // a new voice; the first one rings on
}

TEST_F(Keyboard, BuildingTheKeyboardRunsTheIdleRuleForEveryKey) {
  harness.runtime().audio().playSample(samples.sample(0));  // something still sounding
  enterAt(2, "off", 1);
  EXPECT_EQ(sounding(), Names{"C1"});
  state.Sustain = 0;
  enterPiano();
  EXPECT_EQ(sounding(), Names{});
  KeyTable table;
  for (const KeyEntry& key : table.entries()) EXPECT_FALSE(playing(key.id)) << key.id;
}

TEST_F(Keyboard, AReleaseWithSustainOffStopsEverySoundOfTheAppAndAnAtRestKeyStopsNothing) {
  enterAt(2);
  auto exercise = harness.runtime().audio().openStream();  // an exercise audio still playing
  exercise->feed(readFile(std::string(TONVIKA_TEST_FIXTURES) + "/audio/two_tones.mp3"));
  exercise->finishFeeding();
  exercise->play(0, 1);
  harness.advance(100);
  ASSERT_EQ(harness.runtime().audio().sounding().channels.size(), 1u);
  liftKey("C3");  // C3 and its set are at rest already: nothing comes to rest, nothing stops
  harness.advance(20);
  EXPECT_EQ(harness.runtime().audio().sounding().channels.size(), 1u);
  touchKey("C3");
  liftKey("C3");
  harness.advance(20);
  EXPECT_TRUE(harness.runtime().audio().sounding().channels.empty());
  EXPECT_EQ(sounding(), Names{});
  EXPECT_EQ(peak(), 0.0f);
}

TEST_F(Keyboard, TheDeviceHearsAKeyUntilItComesToRestWithSustainOff) {
  for (double sustain : {0.0, 1.0}) {
    SCOPED_TRACE(sustain);
    enterAt(2, "off", sustain);
    harness.advance(20);
    EXPECT_EQ(peak(), 0.0f);
    touchKey("A3");
    harness.advance(20);
    EXPECT_GT(peak(), 0.01f);
    liftKey("A3");
    harness.advance(20);
    if (sustain == 0) {
      EXPECT_EQ(peak(), 0.0f);
    } else {
      EXPECT_GT(peak(), 0.01f);  // rings on
    }
  }
}

TEST_F(Keyboard, KeysOutsideTheWindowCannotBeTouched) {
  enterAt(2);  // octaves 2 and 3 in view
  rt::Rect c4 = harness.get("piano_mc/C4").boundsIn(nullptr);
  rt::Rect window = harness.get("piano_mc/teclas_janela").boundsIn(nullptr);
  ASSERT_LT(c4.x, harness.stage().stageWidth());
  ASSERT_GE(c4.x, window.right() - 1);
  harness.touchDownAt(c4.x + 2, c4.y + c4.height / 2);
  EXPECT_EQ(visor(), "");
  EXPECT_EQ(sounding(), Names{});
  harness.touchUpAt(c4.x + 2, c4.y + c4.height / 2);
  harness.touchDown("piano_mc/C1");  // off the left edge
  EXPECT_EQ(sounding(), Names{});
}

// The key a touch on `target` presses: the key among its holders, if any.
std::string keyHolding(const rt::DisplayObject* target, const KeyTable& table) {
  for (const rt::DisplayObject* o = target; o && o->parent(); o = o->parent()) {
    if (o->parent()->name() == "Teclas" && table.indexOf(o->name())) return o->name();
  }
  return "";
}

// A grid over the keyboard and what lies around it (the strip above the keys, the window's
// edges, the letters and names drawn on the keys), each point touched and lifted: a touch that
// lands on a key, as the full walk of the tree finds it, sounds that key once; any other
// sounds nothing.
TEST_F(Keyboard, APressQueuesOneVoiceOnTheKeyItLandsOnAndNoneElsewhere) {
  state.MenuGearTeclas = "on";
  enterAt(2);
  KeyTable table;
  rt::Stage& stage = harness.stage();
  for (double y = 431.3; y < stage.stageHeight(); y += 47) {
    for (double x = 0.7; x < stage.stageWidth(); x += 23) {
      std::string key = keyHolding(fullHitWalk(stage, {x, y}), table);
      harness.touchDownAt(x, y);
      EXPECT_EQ(sounding(), key.empty() ? Names{} : Names{key}) << x << "," << y;
      harness.touchUpAt(x, y);
    }
  }
  for (const char* elsewhere :
       {"piano_mc/banner_mc", "piano_mc/Visor_Key", "piano_mc/barra_topo"}) {
    harness.touchDown(elsewhere);
    EXPECT_EQ(sounding(), Names{}) << elsewhere;
    harness.touchUp(elsewhere);
  }
}

// Something laid over the piano on the stage (a screen sliding over it) takes the touches on
// the keys beneath it: they sound nothing, and again once it has gone.
TEST_F(Keyboard, WhatLiesOverThePianoTakesTheTouchesOnItsKeys) {
  enterAt(2);
  auto cover = std::make_shared<rt::Shape>();
  cover->fillRect({0, 0, harness.stage().stageWidth(), harness.stage().stageHeight()}, 0);
  harness.stage().addChild(cover);
  touchKey("C3");
  EXPECT_EQ(sounding(), Names{});
  EXPECT_EQ(visor(), "");
  liftKey("C3");
  harness.stage().removeChild(cover.get());
  touchKey("C3");
  EXPECT_EQ(sounding(), Names{"C3"});
  EXPECT_EQ(visor(), "C3");
}

// The keys' voices are queued before the touch-down's hit test, from the list of where the
// keys lie; the touch-down then goes its usual way. On every screen shape, and whatever lies
// over the keys, a grid over the keyboard and what surrounds it, each point touched and
// lifted, sounds what a touch on the key the full walk of the tree lands on sounds, each voice
// once, and nothing elsewhere; the voices went ahead wherever the point is clear of a key's
// edge and of the bounds of anything else that takes touches (a menu's rounded corner).
class PressesAhead : public PianoFixture, public ::testing::WithParamInterface<PianoShape> {
 protected:
  PressesAhead() : PianoFixture(GetParam().width, GetParam().height) {
    harness.rotate(GetParam().turned);
    heard = harness.stage().addListener(rt::EventType::TouchDown,
                                        [this](rt::Event& e) { ahead = e.pressedAhead; });
  }

  std::string keyAt(double x, double y) {
    return keyHolding(fullHitWalk(harness.stage(), {x, y}), table);
  }

  // Whether the point lies within the bounds of an object stacked above the key that may take
  // it: the objects after the key in drawing order.
  bool nearTakersAbove(rt::DisplayObject& o, rt::Point p, const rt::DisplayObject& key,
                       bool& pastKey) {
    if (&o == &key) {
      pastKey = true;
      return false;
    }
    auto* sprite = dynamic_cast<rt::Sprite*>(&o);
    if (sprite && sprite->mouseChildren()) {
      for (const rt::DisplayObjectPtr& child : sprite->children())
        if (nearTakersAbove(*child, p, key, pastKey)) return true;
      return false;
    }
    return pastKey && o.mouseEnabled() && shownAndInsideClips(o, p) &&
           o.boundsIn(nullptr).contains(p);
  }
  bool nearTakersAbove(rt::Point p, const std::string& key) {
    bool pastKey = false;
    return nearTakersAbove(harness.stage(), p, harness.get("piano_mc/" + key), pastKey);
  }

  Names voicesOf(const std::string& key) {
    if (key.empty()) return {};
    Names voices;
    for (int member : table.pressPlan(table.byId(key).index, state.chords).keys)
      voices.push_back(table.at(member).id);
    std::sort(voices.begin(), voices.end());
    return voices;
  }

  void expectEveryPressAhead(const std::string& when) {
    rt::Stage& stage = harness.stage();
    for (double y = 431.3; y < stage.stageHeight(); y += 53) {
      for (double x = 0.7; x < stage.stageWidth(); x += 29) {
        const std::string key = keyAt(x, y);
        harness.runtime().audio().stopAll();  // a menu item may have turned sustain on
        ahead = -2;
        harness.touchDownAt(x, y);
        ASSERT_EQ(sounding(), voicesOf(key)) << when << " at " << x << "," << y;
        if (key.empty()) {
          EXPECT_EQ(ahead, -1) << when << " at " << x << "," << y;
        } else {
          const int index = table.byId(key).index;
          const double d = 0.01;
          bool clear = keyAt(x - d, y) == key && keyAt(x + d, y) == key && keyAt(x, y - d) == key &&
                       keyAt(x, y + d) == key && !nearTakersAbove({x, y}, key);
          if (clear)
            EXPECT_EQ(ahead, index) << when << " at " << x << "," << y << " on " << key;
          else
            EXPECT_TRUE(ahead == index || ahead == -1) << when << " at " << x << "," << y;
        }
        harness.touchUpAt(x, y);
      }
    }
  }

  KeyTable table;
  rt::ListenerHandle heard;
  int ahead = -2;
};

TEST_P(PressesAhead, EveryTouchOnAKeyIsQueuedBeforeItsHitTestAndSoundsOnce) {
  state.MenuGearTeclas = "on";
  enterAt(2);
  expectEveryPressAhead("letters shown");
  harness.tap("piano_mc/bt_gear");  // the menu opens over the keys' upper edge
  expectEveryPressAhead("gear menu open");
  harness.tap("piano_mc/bt_gear");
  harness.tap("piano_mc/bt_oitavas_up");
  harness.tap("piano_mc/bt_oitavas_up");
  expectEveryPressAhead("octaves 4 and 5");
  harness.tap("piano_mc/bt_chord_major");
  expectEveryPressAhead("major triads");
}

INSTANTIATE_TEST_SUITE_P(Screens, PressesAhead, ::testing::ValuesIn(kPianoShapes), NamedByWhat());

// ---- the computer keyboard ----

TEST_F(Keyboard, TheSKeyWithOrWithoutShiftPlaysTheMinorTriadOnA3) {
  for (std::uint32_t produced : {std::uint32_t{'s'}, std::uint32_t{'S'}}) {
    enterAt(2, "-");
    harness.keyDown(code('S'), produced);
    EXPECT_EQ(visor(), "A3 + C4 + E4");
    EXPECT_EQ(sounding(), (Names{"A3", "C4", "E4"}));
    harness.keyUp(code('S'), produced);
    EXPECT_EQ(visor(), "");
    for (const char* key : {"A3", "C4", "C4S", "E4"}) EXPECT_FALSE(playing(key)) << key;
  }
}

// A key of the computer keyboard is queued before the key-down's listeners run, in every chord
// mode, octave window and with sustain, and sounds once exactly what its press shows; pressed
// again with sustain it adds one voice of each. A key outside the map queues nothing.
TEST_F(Keyboard, AKeyIsQueuedAheadAndSoundsOnceWhatItsPressShows) {
  struct Case {
    int oitavas;
    const char* chords;
    double sustain;
    char character;
  };
  const Case kCases[] = {{2, "off", 0, 'E'}, {3, "+", 0, 'L'},   {4, "-", 1, 'S'},
                         {3, "+", 0, 'M'},   {1, "off", 1, '1'}, {4, "+", 1, '0'}};
  KeyTable table;
  for (const Case& c : kCases) {
    const std::string what = std::string(1, c.character) + " in " + c.chords + " at octaves " +
                             std::to_string(c.oitavas) + " sustain " + std::to_string(c.sustain);
    enterAt(c.oitavas, c.chords, c.sustain);
    int ahead = -2;
    rt::ListenerHandle heard =
        harness.stage().addKeyDown([&](const rt::KeyEvent& e) { ahead = e.pressedAhead; });
    const int key = *keyForCharacter(static_cast<std::uint32_t>(c.character));
    const PressPlan plan = table.pressPlan(key, c.chords);
    Names voices;
    for (int member : plan.keys) voices.push_back(table.at(member).id);
    std::sort(voices.begin(), voices.end());
    const std::uint32_t produced = std::isalpha(c.character) ? lower(c.character) : c.character;
    for (int press = 1; press <= (c.sustain != 0 ? 2 : 1); ++press) {
      harness.keyDown(code(c.character), produced);
      EXPECT_EQ(ahead, key) << what;
      EXPECT_EQ(visor(), plan.label) << what;
      Names expected;
      for (int i = 0; i < press; ++i) expected.insert(expected.end(), voices.begin(), voices.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(sounding(), expected) << what << ", press " << press;
      harness.keyUp(code(c.character), produced);
    }
    harness.runtime().audio().stopAll();
    harness.keyDown(kShift, 0);
    EXPECT_EQ(ahead, -1) << what;
    EXPECT_EQ(sounding(), Names{}) << what;
    harness.keyUp(kShift, 0);
  }
}

// Only while the piano is the topmost screen does a key go ahead: under another screen it
// sounds the usual way, once; off the stage it sounds nothing.
TEST_F(Keyboard, KeysGoAheadOnlyWhileThePianoIsOnTop) {
  enterAt(3);
  int ahead = -2;
  rt::ListenerHandle heard =
      harness.stage().addKeyDown([&](const rt::KeyEvent& e) { ahead = e.pressedAhead; });
  auto cover = std::make_shared<rt::Shape>();
  cover->fillRect({0, 0, 10, 10}, 0);
  harness.stage().addChild(cover);
  letterDown('G');
  EXPECT_EQ(ahead, -1);
  EXPECT_EQ(sounding(), Names{"C4"});
  letterUp('G');
  harness.stage().removeChild(cover.get());
  leavePiano();
  letterDown('G');
  EXPECT_EQ(ahead, -1);
  EXPECT_EQ(sounding(), Names{});
}

TEST_F(Keyboard, TheMKeyReachesOctaveFiveInMajor) {
  enterAt(3, "+");
  letterDown('M');
  EXPECT_EQ(visor(), "B4 + D#5 + F#5");
  EXPECT_EQ(sounding(), (Names{"B4", "D5S", "F5S"}));
}

TEST_F(Keyboard, AutoRepeatOfAHeldKeyChangesNothing) {
  enterAt(3);
  letterDown('G');
  harness.advance(200);
  for (int repeat = 0; repeat < 5; ++repeat) letterDown('G');
  EXPECT_EQ(sounding(), Names{"C4"});
  EXPECT_EQ(frame("piano_mc/C4"), 4);
  letterUp('G');
  EXPECT_FALSE(playing("C4"));
  letterDown('G');  // up, then down again: a new press
  EXPECT_EQ(frame("piano_mc/C4"), 2);
}

TEST_F(Keyboard, ReleasingShiftEmptiesTheDisplayAndStopsNoSound) {
  enterAt(3);
  harness.keyDown(kShift, 0);
  harness.keyDown(code('G'), 'G');
  harness.keyUp(kShift, 0);
  EXPECT_EQ(visor(), "");
  EXPECT_EQ(sounding(), Names{"C4"});
  EXPECT_TRUE(playing("C4"));
}

TEST_F(Keyboard, OneAndFiveTogetherThenOneReleased) {
  enterAt(2);
  harness.keyDown('1', '1');
  harness.keyDown('5', '5');
  EXPECT_EQ(sounding(), (Names{"C2", "E2"}));
  harness.keyUp('1', '1');
  EXPECT_EQ(sounding(), Names{});
  EXPECT_FALSE(playing("C2"));
  // E2 is the major third of C2, so the release set of "1" brings it to rest as well.
  EXPECT_FALSE(playing("E2"));
  harness.keyUp('5', '5');
  EXPECT_FALSE(playing("E2"));
}

TEST_F(Keyboard, AKeyOutsideTheReleaseSetKeepsItsPictureUntilItsOwnKeyUp) {
  enterAt(2);
  harness.keyDown('1', '1');
  harness.keyDown('6', '6');
  EXPECT_EQ(sounding(), (Names{"C2", "F2"}));
  harness.keyUp('1', '1');
  EXPECT_EQ(sounding(), Names{});
  EXPECT_FALSE(playing("C2"));
  EXPECT_TRUE(playing("F2"));
  harness.keyUp('6', '6');
  EXPECT_FALSE(playing("F2"));
}

TEST_F(Keyboard, KeysOutsideTheMapPlayNothingButAreHeld) {
  enterAt(2);
  harness.keyDown(188, ',');
  EXPECT_EQ(sounding(), Names{});
  EXPECT_EQ(visor(), "");
  harness.keyUp(188, ',');
  EXPECT_EQ(visor(), "");
}

// Keys whose code is not their character: the key-up releases what the key-down pressed.
TEST_F(Keyboard, AKeypadDigitReleasesTheKeyItPressed) {
  enterAt(2);
  constexpr int kKeypadOne = 97;  // read as a character it would be "a", the G3S key
  harness.keyDown(kKeypadOne, '1');
  EXPECT_EQ(visor(), "C2");
  EXPECT_TRUE(playing("C2"));
  touchKey("G3S");
  harness.keyUp(kKeypadOne, '1');
  EXPECT_FALSE(playing("C2"));
  EXPECT_TRUE(playing("G3S"));
}

TEST_F(Keyboard, AShiftedDigitPlaysNothingAndReleasesNothing) {
  enterAt(2);
  touchKey("C2");
  harness.keyDown(kShift, 0);
  harness.keyDown('1', '!');
  harness.keyUp('1', '!');
  EXPECT_TRUE(playing("C2"));
  EXPECT_EQ(sounding(), Names{"C2"});
}

TEST_F(Keyboard, NumLockReleasesNothingAndLeavesTheGKeyHeld) {
  enterAt(3, "+");
  letterDown('G');
  constexpr int kNumLock = 144;
  harness.keyDown(kNumLock, 0);
  harness.keyUp(kNumLock, 0);
  EXPECT_TRUE(playing("C4"));
  EXPECT_EQ(sounding(), (Names{"C4", "E4", "G4"}));
  letterDown('G');  // still held: an auto-repeat
  EXPECT_EQ(sounding(), (Names{"C4", "E4", "G4"}));
}

TEST_F(Keyboard, AKeyHeldWhileTheKeyboardWasBuiltStillReleasesItsKeys) {
  enterAt(3);
  touchKey("C4");
  letterUp('G');  // its key-down reached another screen
  EXPECT_FALSE(playing("C4"));
  EXPECT_EQ(visor(), "");
}

TEST_F(Keyboard, ADiscardedScreenNoLongerHearsTheComputerKeyboard) {
  enterAt(3);
  harness.stage().removeChild(screen->view().get());
  letterDown('G');
  EXPECT_EQ(sounding(), Names{});
  screen.reset();
  letterDown('H');
  EXPECT_EQ(sounding(), Names{});
}

}  // namespace
}  // namespace tonvika::testing
