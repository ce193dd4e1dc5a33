// The desktop backend with no window, for scripted runs: real time, the real network (every
// request noted), sound on SDL's dummy driver (no sound card needed), a MIDI input that only
// the script plays, a virtual microphone that the script sings into, the offscreen renderer for
// screenshots, and a browser that only notes the addresses handed to it.
//
//   rt::sdl::ScriptedRun run(options, dataDir);   // starts SDL without video
//   rt::Runtime runtime(run.makePlatform());
//   tonvika::Root root(runtime);  root.start();
//   run.runFor(runtime, 500);                      // the main loop in real time
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/http/recording_http.h"
#include "runtime/runtime.h"
#include "runtime/sdl/desktop.h"

namespace rt::headless {
class VirtualAudioInput;
}

namespace rt::sdl {

class SdlDevice;
class OffscreenRenderer;

class ScriptedRun {
 public:
  ScriptedRun(const DesktopOptions& options, std::string dataDir);
  ~ScriptedRun();
  ScriptedRun(const ScriptedRun&) = delete;
  ScriptedRun& operator=(const ScriptedRun&) = delete;

  // Every part of the platform (call once); the parts stay owned by the Runtime and the run
  // keeps watching them, so the run outlives the Runtime.
  Platform makePlatform();

  // Runs the main loop for ms of real time, sleeping until the next refresh, timer or
  // network event.
  void runFor(Runtime& runtime, double ms);
  // The user turns the device.
  void turn(Orientation to);
  // The microphone, which captures in real time what the script sings into it.
  headless::VirtualAudioInput& microphone() { return *microphone_; }

  const std::vector<std::string>& browserAddresses() const { return browser_; }
  const std::vector<IssuedRequest>& requests() const;
  // Draws the stage as it is now into a PNG file; false when that failed.
  bool screenshot(const Stage& stage, const std::string& file);

 private:
  DesktopOptions options_;
  std::string dataDir_;
  std::vector<std::string> browser_;
  // Parts made by makePlatform and owned by the Runtime.
  SdlDevice* device_ = nullptr;
  // Set by the network's thread when a transfer has work, so that runFor stops sleeping.
  struct Wake;
  std::shared_ptr<Wake> networkWake_;
  RecordingHttp* http_ = nullptr;
  headless::VirtualAudioInput* microphone_ = nullptr;
  std::unique_ptr<OffscreenRenderer> renderer_;
};

}  // namespace rt::sdl
