// Where the mixer's frames go: a device pulls them on its own thread and schedule (the SDL
// audio device on the desktop, the virtual device of tests).
#pragma once

namespace rt {

class Mixer;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual int sampleRate() const = 0;
  virtual int bufferFrames() const = 0;
  // Begins pulling from `mixer` (Mixer::render from the device's thread).
  virtual void start(Mixer& mixer) = 0;
  // Ends the pulling: once it returns the mixer is never called again.
  virtual void stop() = 0;
};

}  // namespace rt
