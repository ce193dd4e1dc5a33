// The piano screen on the headless harness, set up the way the root enters the landscape face:
// the device turned sideways, AppState filled for the screen, the screen on the stage with its
// gear menu hidden and its note display empty.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/headless/rig/harness.h"

#include "shell/app_state.h"

#include "net/api.h"

#include "piano/piano_samples.h"
#include "piano/piano_screen.h"

#include "app/root.h"

#include "tests/support/screen_options.h"

namespace tonvika::testing {

class PianoFixture : public ::testing::Test {
 protected:
  explicit PianoFixture(double width = 1080, double height = 1920)
      : harness(screenOfSize(width, height)),
        samples(harness.runtime().audio(), harness.runtime().assetDir()) {
    state.ref_screenResolutionX = width;
    state.ref_screenResolutionY = height;
    state.ref_resolution = resolutionClass(width, height);
    net::setServerBases(state, "http://127.0.0.1:9/");
    harness.rotate(rt::Orientation::RotatedLeft);
  }

  // A new piano screen, as on each entry to the landscape face.
  void enterPiano() {
    leavePiano();
    screen = makeLandscapeFace(harness.runtime(), state, samples);
    harness.stage().addChild(screen->view());
  }

  // A new piano screen with the octave window, chord mode and sustain set before it opens
  // (octave window 3 shows octaves 3 and 4).
  void enterAt(int oitavas, const std::string& chords = "off", double sustain = 0) {
    state.oitavas = oitavas;
    state.chords = chords;
    state.Sustain = sustain;
    enterPiano();
  }

  void leavePiano() {
    if (!screen) return;
    screen->stopBannerTimer();
    harness.stage().removeChild(screen->view().get());
    screen.reset();
  }

  rt::MovieClip& clip(const std::string& path) {
    return dynamic_cast<rt::MovieClip&>(harness.get(path));
  }
  int frame(const std::string& path) { return clip(path).currentFrame(); }
  bool playing(const std::string& key) { return frame("piano_mc/" + key) != 1; }
  std::string text(const std::string& path) {
    return dynamic_cast<rt::TextField&>(harness.get(path)).text();
  }
  std::string visor() { return text("piano_mc/Visor_Key"); }

  // What sounds now, key voices by key id, sorted (a key started twice is listed twice).
  std::vector<std::string> sounding() {
    std::vector<std::string> names;
    for (const auto& voice : harness.runtime().audio().sounding().voices)
      names.push_back(voice.sample);
    std::sort(names.begin(), names.end());
    return names;
  }

  void touchKey(const std::string& key) { harness.touchDown("piano_mc/" + key); }
  void liftKey(const std::string& key) { harness.touchUp("piano_mc/" + key); }
  void touch(const std::string& element) {
    harness.touchDown("piano_mc/" + element);
    harness.touchUp("piano_mc/" + element);
  }

  rt::headless::Harness harness;
  AppState state;
  PianoSamples samples;
  std::shared_ptr<PianoScreen> screen;
};

// A screen the piano is shown on, for tests that run on several.
struct PianoShape {
  const char* what;
  double width, height;  // the screen held upright
  rt::Orientation turned;
};

// A phone, a tablet and a long phone, turned either way.
inline const std::vector<PianoShape> kPianoShapes = {
    {"phone turned left", 1080, 1920, rt::Orientation::RotatedLeft},
    {"tablet turned right", 1536, 2048, rt::Orientation::RotatedRight},
    {"long phone turned left", 1080, 2400, rt::Orientation::RotatedLeft},
};

}  // namespace tonvika::testing
