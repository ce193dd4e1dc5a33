// The first-run tutorial: tutorial_mc on wide screens, tutorial_4_3_mc on squarer ones. A
// 100-position animation that waits on each page for a touch; its last page ("Pronto!") stays
// until its own touch or a short pause, and then the tutorial records in LocalStore that it has
// been seen.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/runtime.h"

#include "shell/app_state.h"

namespace tonvika {

class TutorialScreen {
 public:
  static constexpr int kEnd = 100;
  // How long the last page stays when it is not touched.
  static constexpr double kLastPageMs = 2500;

  // The variant follows state.ref_resolution. `onDone` runs once, at position 100, after the
  // store has been written.
  TutorialScreen(rt::Runtime& runtime, const AppState& state, rt::KeyValueStore& store,
                 std::function<void()> onDone);
  TutorialScreen(const TutorialScreen&) = delete;
  TutorialScreen& operator=(const TutorialScreen&) = delete;

  const std::shared_ptr<rt::MovieClip>& view() const { return view_; }
  // Fitted to the screen height (base 1920 or 1440).
  double designHeight() const;
  // The variant's own background, beneath its pages.
  rt::DisplayObject& background() const;
  // Sets the tutorial to its first page, waiting for a touch.
  void start();

 private:
  void pauseOn(int page);
  void holdLastPage();
  void finish();
  std::string pageName(int page) const;

  rt::Runtime& runtime_;
  const AppState& state_;
  rt::KeyValueStore& store_;
  std::function<void()> onDone_;
  bool fourThree_;
  std::shared_ptr<rt::MovieClip> view_;
  rt::ListenerHandle pageTouch_;  // the touch that lets the paused tutorial go on
  rt::Subscription lastPageEnd_;  // the pause after which the last page ends untouched
};

}  // namespace tonvika
