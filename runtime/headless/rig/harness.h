// A whole runtime for tests: virtual clock, fake http, fake web view, fake device, fake MIDI
// keyboards, a virtual microphone, real fonts and pictures, no renderer. Sound is the real engine
// on a virtual audio device that keeps pace with virtual time; stores are the real SQLite ones,
// in the test's folder or in a temporary one of the harness's own. Tests build a tree or boot
// the app, touch named elements and advance time.
#pragma once

#include <memory>
#include <string>

#include "runtime/headless/fake_device.h"
#include "runtime/headless/fake_http.h"
#include "runtime/headless/fake_midi_input.h"
#include "runtime/headless/fake_webview.h"
#include "runtime/headless/virtual_audio_device.h"
#include "runtime/headless/virtual_audio_input.h"
#include "runtime/headless/virtual_clock.h"
#include "runtime/runtime.h"

namespace rt::headless {

struct Options {
  double width = 1080;  // the screen as held upright
  double height = 1920;
  LocalDate today{2026, 12, 22};
  std::string storeDir;  // where the stores live; empty: a fresh folder removed with the harness
  std::string assetDir;  // empty: the project's assets/
  int microphoneRate = 48000;  // the virtual microphone's own rate
};

class Harness {
 public:
  explicit Harness(Options options = {});
  ~Harness();

  Runtime& runtime();
  Stage& stage();
  VirtualClock& clock();
  FakeHttp& http();
  FakeDevice& device();
  FakeWebView& webView();
  // MIDI keyboards: plug one in and post its messages; they reach the app at the next turn of
  // the main loop (advance(0)).
  FakeMidiInput& midi();
  // The mixer's output: advance() pulls every whole buffer (256 frames at 48 kHz) that is due
  // by the new virtual time, before the main loop's turn at that time. So a sound started now
  // is heard from the first frame of the next buffer, as on a real device.
  VirtualAudioDevice& audioDevice();
  // The microphone, which captures what the test sings into it in virtual time.
  VirtualAudioInput& microphone();

  // Runs the main loop over ms of virtual time: timers and delayed calls at their due times,
  // display refreshes at 60 Hz, in time order, a turn of the main loop (Runtime::tick) at
  // each, and one more at the end (advance(0) delivers answered requests). The audio device
  // is pulled up to each of those times first.
  void advance(double ms);

  // Elements by path: names joined by "/", each step the first descendant with that name,
  // depth-first in stacking order. find returns nullptr when there is none; get throws.
  DisplayObject* find(const std::string& path);
  DisplayObject& get(const std::string& path);

  // Touches land where a finger would: at the element's centre, on whatever is on top there
  // (get's exception for an unknown path).
  void touchDown(const std::string& path);
  void touchUp(const std::string& path);
  void tap(const std::string& path);
  void touchDownAt(double x, double y);
  void touchMoveTo(double x, double y);
  void touchUpAt(double x, double y);
  // A finger down at the element's centre, moved by (dx, dy) over ms of virtual time in steps
  // of one display refresh with the app running between them, then lifted: a scroll or fling.
  void drag(const std::string& path, double dx, double dy, double ms);
  // The mouse wheel at screen pixels, in lines (positive: towards the user).
  void wheel(double x, double y, double lines);

  void keyDown(int keyCode, std::uint32_t charCode = 0);
  void keyUp(int keyCode, std::uint32_t charCode = 0);
  void type(const std::string& utf8);

  void rotate(Orientation to);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rt::headless
