// The microphone as the app sees it, on the event thread. Between open() and close() the
// device captures on a thread of its own (the desktop's SDL capture callback) or on the
// clock's pace (the virtual input of tests and scripted runs); read() hands over what it has
// captured since the last read. The app opens it only while the user sings.
#pragma once

#include <vector>

namespace rt {

class AudioInput {
 public:
  enum class Status {
    Closed,       // not opened, or closed again
    Open,         // capturing
    Unavailable,  // the last open() failed: no capture device, or the system refused it
    Lost,         // the device went away while open (unplugged); nothing more comes
  };

  virtual ~AudioInput() = default;
  // Opens the default capture device (again after a failure or a loss); false, with the
  // status Unavailable, when there is none or it may not be used. Opening an open input
  // keeps it as it is.
  virtual bool open() = 0;
  // Stops capturing and lets the device go; what was captured and not read is dropped.
  virtual void close() = 0;
  virtual Status status() const = 0;
  // The rate of the frames read, in frames per second: the device's own, which need not be
  // the output's. Meaningful while open.
  virtual int sampleRate() const = 0;
  // Appends the mono frames (-1 .. 1) captured since the last call, oldest first. A device
  // that has gone is noticed here: the status becomes Lost.
  virtual void read(std::vector<float>& frames) = 0;
};

}  // namespace rt
