// The landscape face: the keyboard, its controls and the piano's banner, as piano_mc.
#pragma once

#include <memory>

#include "runtime/runtime.h"

#include "shell/app_state.h"

#include "piano/piano_samples.h"

namespace tonvika {

class PianoScreen {
 public:
  PianoScreen(rt::Runtime& runtime, AppState& state, const PianoSamples& samples);
  ~PianoScreen();
  PianoScreen(const PianoScreen&) = delete;
  PianoScreen& operator=(const PianoScreen&) = delete;

  // piano_mc; the root adds it to the stage and removes it when the face is left.
  const std::shared_ptr<rt::MovieClip>& view() const;

  // What the root does to the piano when it enters or leaves the face.
  void closeGearMenu();     // bt_gear_menu hidden, MenuGear "off"
  void clearNoteDisplay();  // Visor_Key emptied
  void stopBannerTimer();   // myTimer of banner_mc stopped
  // Whether the piano covers the whole landscape screen (a 16:9 one); on any other shape the
  // root lays the flat background beneath it.
  bool fillsScreen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tonvika
