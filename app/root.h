// The app root: AppState and LocalStore for the whole run, the main sequence of five steps
// and the switch between the portrait and the landscape face.
//
//   1 start-up (version check) -> 2 pass-through -> 3 first-run gate (tutorial)
//   -> 4 portrait face <-> 5 landscape face (by turning the device)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/runtime.h"

#include "shell/app_settings.h"
#include "shell/app_state.h"

namespace tonvika {

namespace net {
class Registration;
}
class VersionCheckScreen;
class TutorialScreen;
class PortraitScreen;
class PianoScreen;
class PianoSamples;

// "noWide" for screens squarer than 14:9 (4:3 tablets), "Wide" otherwise.
std::string resolutionClass(double width, double height);

// The piano screen as every entry to the landscape face makes it: its gear menu closed and
// its note display empty.
std::shared_ptr<PianoScreen> makeLandscapeFace(rt::Runtime& runtime, AppState& state,
                                               PianoSamples& samples);

class Root {
 public:
  static constexpr rt::Color kPianoBackground = 0x3C5571;

  // The steps of the main sequence, numbered as the diagram above.
  enum class Step { StartUp = 1, PassThrough, FirstRunGate, PortraitFace, LandscapeFace };

  explicit Root(rt::Runtime& runtime, AppSettings settings = {});
  ~Root();
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;

  // Loads the piano's samples (decoded on a worker meanwhile), then the start-up: AppState's
  // start values, LocalStore, the version check.
  void start();

  // The main sequence leaves the current step for the next one.
  void playOn();
  // Orientation changes, acted on from the first entry of the portrait face on.
  void onChange(rt::Orientation to);
  void portraitView();
  void landscapeView();

  // The main sequence waits at the start-up from the moment the root is made.
  Step step() const { return step_; }
  AppState& state() { return state_; }
  const AppState& state() const { return state_; }
  rt::KeyValueStore& store() { return *store_; }
  const AppSettings& settings() const { return settings_; }

  // The screens of the current step (nullptr when not shown).
  VersionCheckScreen* versionCheck() { return check_server_.get(); }
  TutorialScreen* tutorial() { return tutorial_.get(); }
  PortraitScreen* portrait() { return vertical_.get(); }
  PianoScreen* piano() { return piano_mc_.get(); }

 private:
  void goTo(Step step);
  void enter(Step step);
  void leave(Step step);
  void enterStartUp();
  void enterFirstRunGate();
  void enterPortrait();
  void enterLandscape();
  void addScreen(const rt::DisplayObjectPtr& view);
  void removeView(const rt::DisplayObjectPtr& view);
  void versionCheckGone();
  // A sending of the e-mail form has stored its address; during the start-up it goes on.
  void onRegistered();
  // Screens are often left from inside their own handlers: they are destroyed a moment later.
  void retire(std::shared_ptr<void> screen);

  rt::Runtime& runtime_;
  AppSettings settings_;
  AppState state_;
  std::unique_ptr<rt::KeyValueStore> store_;
  Step step_ = Step::StartUp;
  bool orientationRegistered_ = false;
  // Outlives the version check, so that an address sent from its form is never lost.
  std::unique_ptr<net::Registration> registration_;

  std::shared_ptr<VersionCheckScreen> check_server_;
  std::shared_ptr<TutorialScreen> tutorial_;
  std::shared_ptr<PortraitScreen> vertical_;
  // Declared before the screens that use it, so that it outlives them.
  std::unique_ptr<PianoSamples> samples_;  // once for the run, shared by every piano screen
  std::shared_ptr<PianoScreen> piano_mc_;
  std::shared_ptr<rt::Shape> piano_fundo_flat_;

  std::vector<std::shared_ptr<void>> retired_;
  rt::Subscription retiredCleanup_;
};

}  // namespace tonvika
