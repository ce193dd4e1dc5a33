// piano/piano_screen: the controls around the keyboard.
// The octave window, the chord buttons, the gear menu and its tuner, the layout on "Wide" and
// "noWide" screens, and where touches land on the piano's tree.
#include <cmath>

#include <gtest/gtest.h>

#include "runtime/audio/pitch_detector.h"

#include "widgets/pitch_listener.h"

#include "tests/support/full_hit_walk.h"
#include "tests/support/piano_fixture.h"
#include "tests/support/test_names.h"

namespace tonvika::testing {
namespace {

constexpr double kOctaveWidth = 952;  // the keyboard's width / 5, in design units

class Controls : public PianoFixture {
 protected:
  double keyboardX() { return harness.get("piano_mc/Teclas").x(); }
  double maskX() { return harness.get("piano_mc/Teclas_Mask").x(); }
  double positionX(int n) { return maskX() + 1 - (n - 1) * kOctaveWidth; }
};

TEST_F(Controls, TheFirstEntryShowsOctavesTwoAndThree) {
  enterPiano();
  EXPECT_DOUBLE_EQ(harness.get("piano_mc/Teclas").width() / 5, kOctaveWidth);
  EXPECT_DOUBLE_EQ(keyboardX(), positionX(2));
  // What is in view: C2 one unit in from the window's left edge, B3 the last key, whose
  // last unit (the gap to the next key) is cut by the window's right edge.
  rt::Rect window = harness.get("piano_mc/teclas_janela").clip().value();
  EXPECT_NEAR(harness.get("piano_mc/C2").boundsIn(screen->view().get()).x, window.x + 1, 1e-9);
  EXPECT_NEAR(harness.get("piano_mc/B3").boundsIn(screen->view().get()).right(), window.right() + 1,
              1e-9);
}

TEST_F(Controls, OctaveButtonsMoveTheWindowAndStopAtTheEnds) {
  enterPiano();
  harness.tap("piano_mc/bt_oitavas_down");
  EXPECT_EQ(state.oitavas, 1);
  EXPECT_DOUBLE_EQ(keyboardX(), positionX(1));
  harness.tap("piano_mc/bt_oitavas_down");
  EXPECT_EQ(state.oitavas, 1);
  EXPECT_DOUBLE_EQ(keyboardX(), positionX(1));
  for (int n = 2; n <= 4; ++n) {
    harness.tap("piano_mc/bt_oitavas_up");
    EXPECT_EQ(state.oitavas, n);
    EXPECT_DOUBLE_EQ(keyboardX(), positionX(n));  // at once, no slide
  }
  harness.tap("piano_mc/bt_oitavas_up");
  EXPECT_EQ(state.oitavas, 4);
  EXPECT_DOUBLE_EQ(keyboardX(), positionX(4));
  // Back from the portrait face, the window is where it was left.
  enterPiano();
  EXPECT_DOUBLE_EQ(keyboardX(), positionX(4));
  touchKey("B5");
  EXPECT_EQ(visor(), "B5");
}

// The arrow that can go no further is dimmed; the other one, and both in between, are not.
TEST_F(Controls, OctaveArrowsAreDimmedAtTheEnds) {
  auto alphas = [&] {
    return std::make_pair(harness.get("piano_mc/bt_oitavas_down").alpha(),
                          harness.get("piano_mc/bt_oitavas_up").alpha());
  };
  enterPiano();
  EXPECT_EQ(alphas(), std::make_pair(1.0, 1.0)) << "at 2";
  harness.tap("piano_mc/bt_oitavas_down");
  EXPECT_LE(alphas().first, 0.5) << "at 1";
  EXPECT_EQ(alphas().second, 1.0) << "at 1";
  harness.tap("piano_mc/bt_oitavas_down");  // does nothing, and stays dimmed
  EXPECT_LE(alphas().first, 0.5);
  harness.tap("piano_mc/bt_oitavas_up");
  harness.tap("piano_mc/bt_oitavas_up");
  EXPECT_EQ(alphas(), std::make_pair(1.0, 1.0)) << "at 3";
  harness.tap("piano_mc/bt_oitavas_up");
  EXPECT_EQ(alphas().first, 1.0) << "at 4";
  EXPECT_LE(alphas().second, 0.5) << "at 4";
  enterPiano();  // a new screen at 4
  EXPECT_LE(alphas().second, 0.5) << "back at 4";
  EXPECT_EQ(alphas().first, 1.0);
}

TEST_F(Controls, ChordButtonsFollowTheThreeStateTable) {
  struct Case {
    const char* before;
    const char* button;
    const char* after;
    int major;
    int minor;
  };
  const Case kCases[] = {
      {"off", "bt_chord_major", "+", 2, 1}, {"off", "bt_chord_minor", "-", 1, 2},
      {"+", "bt_chord_major", "off", 1, 1}, {"+", "bt_chord_minor", "-", 1, 2},
      {"-", "bt_chord_major", "+", 2, 1},   {"-", "bt_chord_minor", "off", 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.before) + " " + c.button);
    state.chords = c.before;
    enterPiano();
    harness.tap("piano_mc/" + std::string(c.button));
    EXPECT_EQ(state.chords, c.after);
    EXPECT_EQ(frame("piano_mc/bt_chord_major"), c.major);
    EXPECT_EQ(frame("piano_mc/bt_chord_minor"), c.minor);
  }
}

TEST_F(Controls, ChordButtonPicturesFollowTheModeOnReturn) {
  const std::tuple<const char*, int, int> kModes[] = {{"off", 1, 1}, {"+", 2, 1}, {"-", 1, 2}};
  for (const auto& [chords, major, minor] : kModes) {
    state.chords = chords;
    enterPiano();
    EXPECT_EQ(frame("piano_mc/bt_chord_major"), major) << chords;
    EXPECT_EQ(frame("piano_mc/bt_chord_minor"), minor) << chords;
  }
}

TEST_F(Controls, MajorThenMinorThenMinorAgainThroughTheKeys) {
  enterPiano();
  harness.tap("piano_mc/bt_chord_major");
  harness.tap("piano_mc/bt_chord_minor");
  touchKey("C3");
  EXPECT_EQ(visor(), "C3 + D#3 + G3");
  liftKey("C3");
  harness.tap("piano_mc/bt_chord_minor");
  EXPECT_EQ(state.chords, "off");
  EXPECT_EQ(frame("piano_mc/bt_chord_major"), 1);
  EXPECT_EQ(frame("piano_mc/bt_chord_minor"), 1);
  touchKey("C3");
  EXPECT_EQ(visor(), "C3");
}

// The gear and the three toggles of its menu: each touch flips its AppState value between
// the two texts, turns its pictures to picture 2 (on) or 1 (off), and shows or hides what it
// governs.
struct GearToggle {
  const char* what;
  const char* button;
  std::string (*value)(const AppState&);
  const char* on;
  const char* off;
  std::vector<std::string> pictures;
  const char* shown;  // nullptr: nothing shows with it
};

class GearToggles : public PianoFixture, public ::testing::WithParamInterface<GearToggle> {
 protected:
  void expect(bool on) {
    const GearToggle& t = GetParam();
    EXPECT_EQ(t.value(state), on ? t.on : t.off);
    for (const std::string& picture : t.pictures)
      EXPECT_EQ(frame("piano_mc/" + picture), on ? 2 : 1) << picture;
    if (t.shown) {
      EXPECT_EQ(harness.get(std::string("piano_mc/") + t.shown).shownOnStage(), on) << t.shown;
    }
  }
};

TEST_P(GearToggles, EachTouchTurnsItOnOrOff) {
  const GearToggle& t = GetParam();
  enterPiano();
  if (std::string(t.button) != "bt_gear") harness.tap("piano_mc/bt_gear");
  expect(false);
  harness.tap(std::string("piano_mc/") + t.button);
  expect(true);
  harness.tap(std::string("piano_mc/") + t.button);
  expect(false);
}

INSTANTIATE_TEST_SUITE_P(
    Menu, GearToggles,
    ::testing::Values(GearToggle{"the gear",
                                 "bt_gear",
                                 [](const AppState& s) { return s.MenuGear; },
                                 "on",
                                 "off",
                                 {"bt_gear", "bt_gear_menu"},
                                 "bt_gear_menu"},
                      GearToggle{"the version panel",
                                 "bt_gear_menu_info",
                                 [](const AppState& s) { return s.MenuGearInfo; },
                                 "on",
                                 "off",
                                 {"bt_gear_menu_info"},
                                 "teclado_info_versao"},
                      GearToggle{"sustain",
                                 "bt_gear_menu_sustain",
                                 [](const AppState& s) {
                                   return std::to_string(static_cast<int>(s.Sustain));
                                 },
                                 "1",
                                 "0",
                                 {"bt_gear_menu_sustain"},
                                 nullptr},
                      GearToggle{"the key letters",
                                 "bt_gear_menu_teclas",
                                 [](const AppState& s) { return s.MenuGearTeclas; },
                                 "on",
                                 "off",
                                 {"bt_gear_menu_teclas", "teclas_letras"},
                                 "letra_C3"}),
    NamedByWhat());

TEST_F(Controls, TheVersionPanelShowsTheVersionEachTimeItIsSwitchedOn) {
  enterPiano();
  harness.tap("piano_mc/bt_gear");
  harness.tap("piano_mc/bt_gear_menu_info");
  EXPECT_EQ(text("piano_mc/teclado_info_versao"), "Vers\u00E3o 2.3.14");
  harness.tap("piano_mc/bt_gear_menu_info");
  state.ref_versao = "2.4.0";
  harness.tap("piano_mc/bt_gear_menu_info");
  EXPECT_EQ(text("piano_mc/teclado_info_versao"), "Vers\u00E3o 2.4.0");
}

TEST_F(Controls, TheKeyLettersNameTheComputerKeys) {
  enterPiano();
  harness.tap("piano_mc/bt_gear");
  harness.tap("piano_mc/bt_gear_menu_teclas");
  EXPECT_EQ(text("piano_mc/letra_C3"), "E");
}

TEST_F(Controls, ItemsFollowTheirValuesOnANewScreen) {
  state.Sustain = 1;
  state.MenuGearTeclas = "on";
  enterPiano();
  EXPECT_EQ(frame("piano_mc/bt_gear_menu_sustain"), 2);
  EXPECT_EQ(frame("piano_mc/bt_gear_menu_teclas"), 2);
  EXPECT_EQ(frame("piano_mc/teclas_letras"), 2);
}

// The menu and the version panel left open on the previous screen: the new screen starts with
// the menu closed and the panel as it was left, so the first touch does what its picture shows.
TEST_F(Controls, AMenuLeftOpenStartsClosedAndTheFirstTouchOpensIt) {
  enterPiano();
  harness.tap("piano_mc/bt_gear");
  harness.tap("piano_mc/bt_gear_menu_info");
  ASSERT_EQ(state.MenuGear, "on");
  enterPiano();
  EXPECT_EQ(state.MenuGear, "off");
  EXPECT_FALSE(harness.get("piano_mc/bt_gear_menu").visible());
  EXPECT_EQ(frame("piano_mc/bt_gear"), 1);
  harness.tap("piano_mc/bt_gear");
  EXPECT_TRUE(harness.get("piano_mc/bt_gear_menu").shownOnStage());
  EXPECT_EQ(frame("piano_mc/bt_gear_menu_info"), 2);
  EXPECT_EQ(text("piano_mc/teclado_info_versao"), "Vers\u00E3o 2.3.14");
  harness.tap("piano_mc/bt_gear_menu_info");
  EXPECT_EQ(state.MenuGearInfo, "off");
  EXPECT_EQ(frame("piano_mc/bt_gear_menu_info"), 1);
}

TEST_F(Controls, AHiddenMenuTakesNoTouches) {
  enterPiano();
  rt::Point sustain = rt::Point{1410 + 20 + 220, 130 + 120 + 45};  // where the item shows when open
  harness.touchDownAt(sustain.x, sustain.y);
  harness.touchUpAt(sustain.x, sustain.y);
  EXPECT_EQ(state.Sustain, 0);
}

TEST_F(Controls, WideScreenHeightsAndScale) {
  enterPiano();  // 1080 x 1920
  EXPECT_EQ(state.ref_resolution, "Wide");
  EXPECT_DOUBLE_EQ(harness.get("piano_mc/Teclas_Mask").height(), 628);
  EXPECT_DOUBLE_EQ(harness.get("piano_mc/Teclas").height(), 627);
  EXPECT_DOUBLE_EQ(screen->view()->scaleX(), 1);
  EXPECT_DOUBLE_EQ(screen->view()->scaleY(), 1);
  EXPECT_DOUBLE_EQ(harness.get("piano_mc/teclas_letras").y(), 0);
}

class NoWideControls : public PianoFixture {
 protected:
  NoWideControls() : PianoFixture(1536, 2048) {}
};

TEST_F(NoWideControls, KeysStretchIntoTheTallerScreen) {
  enterPiano();
  EXPECT_EQ(state.ref_resolution, "noWide");
  // (1536 - 1080 x 2048 / 1920) x 1920 / 2048 = 360 units of extra height.
  EXPECT_NEAR(harness.get("piano_mc/Teclas_Mask").height(), 628 + 361, 1e-9);
  EXPECT_NEAR(harness.get("piano_mc/Teclas").height(), 627 + 360, 1e-9);
  EXPECT_DOUBLE_EQ(screen->view()->scaleX(), 2048.0 / 1920);
  EXPECT_DOUBLE_EQ(screen->view()->scaleY(), 2048.0 / 1920);
  rt::DisplayObject& letters = harness.get("piano_mc/teclas_letras");
  EXPECT_DOUBLE_EQ(letters.y(), 40);
  EXPECT_NEAR(letters.height(), 590 - 10, 1e-9);
  // The red circle stays round and moves 30 units down with the key's lower end.
  rt::Rect circle = harness.get("piano_mc/C3_Circulo_Vermelho").boundsIn(screen->view().get());
  EXPECT_NEAR(circle.width, circle.height, 1e-9);
  EXPECT_NEAR(circle.y + circle.height / 2, 453 + (420 + 30) * (627 + 360) / 627.0, 1e-9);
  // The keys reach the bottom of the landscape screen, 1536 pixels high.
  rt::Rect keys = harness.get("piano_mc/C3").boundsIn(nullptr);
  EXPECT_NEAR(keys.bottom(), 1536, 1.5);
  // And the window takes touches down there.
  touchKey("C3");
  EXPECT_EQ(visor(), "C3");
  liftKey("C3");
  harness.touchDownAt(keys.x + keys.width / 2, 1530);
  EXPECT_EQ(visor(), "C3");
}

// A hummed pitch: a few harmonics, at the microphone's rate.
rt::MonoSound hummed(double midi, double seconds, int rate = 48000) {
  rt::MonoSound sound{rate, {}};
  const double hz = 440 * std::pow(2, (midi - 69) / 12);
  for (int i = 0; i < static_cast<int>(seconds * rate); ++i) {
    double v = 0;
    for (int k = 1; k <= 6; ++k) v += std::sin(2 * M_PI * k * hz * i / rate) / k;
    sound.frames.push_back(static_cast<float>(0.2 * v));
  }
  return sound;
}

class Tuner : public Controls {
 protected:
  std::string tuning() { return text("piano_mc/visor_afinador"); }
  rt::Color tuningColour() {
    return dynamic_cast<rt::TextField&>(harness.get("piano_mc/visor_afinador")).format().color;
  }
  rt::AudioInput::Status microphone() { return harness.microphone().status(); }
  void switchMicrophone() {
    harness.tap("piano_mc/bt_gear");
    harness.tap("piano_mc/bt_gear_menu_microfone");
    harness.tap("piano_mc/bt_gear");
  }
  void play(const std::string& key) {
    touchKey(key);
    liftKey(key);
    harness.advance(300);
  }
};

// The key A2 sounds MIDI note 57, 220 Hz.
TEST_F(Tuner, TheMicrophoneSwitchMakesTheNotePanelATunerAgainstTheLastKey) {
  enterPiano();
  EXPECT_EQ(microphone(), rt::AudioInput::Status::Closed);
  switchMicrophone();
  EXPECT_EQ(state.MenuGearMicrofone, "on");
  EXPECT_EQ(frame("piano_mc/bt_gear_menu_microfone"), 2);
  EXPECT_EQ(microphone(), rt::AudioInput::Status::Open);
  EXPECT_TRUE(state.ref_microfone);
  harness.microphone().sing(hummed(57.12, 6));
  harness.advance(400);
  EXPECT_EQ(tuning(), rt::readoutText(57, 12)) << "before any key, the note sung and its cents";
  EXPECT_EQ(tuningColour(), kNoTargetColour);

  play("A2");
  EXPECT_EQ(tuning(), rt::readoutText(57, 12));
  EXPECT_EQ(tuningColour(), kInTuneColour);
  play("G2");  // two semitones under the voice: far off
  EXPECT_EQ(tuning(), rt::readoutText(55, 212));
  EXPECT_EQ(tuningColour(), kOffColour);
  play("A3");  // the key an octave above the voice: in tune, in the voice's octave
  EXPECT_EQ(tuning(), rt::readoutText(57, 12));
  EXPECT_EQ(tuningColour(), kInTuneColour);
  EXPECT_EQ(visor(), "") << "the key's own label comes and goes as before";

  switchMicrophone();
  EXPECT_EQ(state.MenuGearMicrofone, "off");
  EXPECT_EQ(microphone(), rt::AudioInput::Status::Closed);
  EXPECT_FALSE(state.ref_microfone);
  EXPECT_EQ(tuning(), "");
}

TEST_F(Tuner, TheMicrophoneClosesWithTheFaceAndWaitsToBeAskedForAgain) {
  enterPiano();
  switchMicrophone();
  ASSERT_EQ(microphone(), rt::AudioInput::Status::Open);
  leavePiano();
  EXPECT_EQ(microphone(), rt::AudioInput::Status::Closed);
  EXPECT_FALSE(state.ref_microfone);
  enterPiano();
  EXPECT_EQ(state.MenuGearMicrofone, "off");
  EXPECT_EQ(frame("piano_mc/bt_gear_menu_microfone"), 1);
  EXPECT_EQ(microphone(), rt::AudioInput::Status::Closed);
}

TEST_F(Tuner, WithoutAMicrophoneTheNotePanelSaysSoAndTheKeysPlayOn) {
  harness.microphone().unplug();
  enterPiano();
  switchMicrophone();
  EXPECT_EQ(tuning(), kMicrophoneUnavailable);
  touchKey("C3");
  EXPECT_EQ(sounding(), (std::vector<std::string>{"C3"}));
  liftKey("C3");
  harness.advance(100);
  EXPECT_EQ(tuning(), kMicrophoneUnavailable);
}
class WhereTouchesLand : public PianoFixture, public ::testing::WithParamInterface<PianoShape> {
 protected:
  WhereTouchesLand() : PianoFixture(GetParam().width, GetParam().height) {
    harness.rotate(GetParam().turned);
  }
  // A grid over the whole screen, off the round numbers that the artwork's edges fall on: the
  // stage's hit test, which passes over what cannot be hit, lands where the full walk does.
  void expectTheFullWalksAnswers(const std::string& when) {
    rt::Stage& stage = harness.stage();
    for (double y = 2.37; y < stage.stageHeight(); y += 31) {
      for (double x = 1.73; x < stage.stageWidth(); x += 41) {
        rt::DisplayObject* walked = fullHitWalk(stage, {x, y});
        ASSERT_EQ(stage.hitTest({x, y}), walked)
            << when << " at " << x << "," << y << ": " << (walked ? walked->name() : "nothing");
      }
    }
  }
};

TEST_P(WhereTouchesLand, TheHitTestAgreesWithTheFullWalk) {
  enterPiano();
  expectTheFullWalksAnswers("menu closed (a hidden subtree)");
  harness.tap("piano_mc/bt_gear");              // the menu opens over the keys' upper edge
  harness.tap("piano_mc/bt_gear_menu_teclas");  // the letters show on the keys
  expectTheFullWalksAnswers("menu open, letters shown");
  harness.tap("piano_mc/bt_oitavas_up");
  harness.tap("piano_mc/bt_oitavas_up");
  expectTheFullWalksAnswers("octaves moved");
}

INSTANTIATE_TEST_SUITE_P(Screens, WhereTouchesLand, ::testing::ValuesIn(kPianoShapes),
                         NamedByWhat());

}  // namespace
}  // namespace tonvika::testing
