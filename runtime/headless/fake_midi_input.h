// MIDI keyboards for tests and benchmarks: a test plugs sources in and out at any time and
// plays them through the same inboxes as the desktop's backend, from its own thread or from one
// thread per source; the thread that posts is the one whose note-ons start on the note lane.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "runtime/midi/midi_inbox.h"
#include "runtime/midi/midi_input.h"

namespace rt::headless {

class FakeMidiInput final : public MidiInput {
 public:
  // `wake` is called from the sources' threads when they post.
  explicit FakeMidiInput(std::function<void()> wake = {});

  // A keyboard plugged in (on the event thread): heard from the next deliver() on, until its
  // unplug(). Its post() is for one thread at a time.
  std::shared_ptr<MidiInbox> plug();
  void deliver() override;

 private:
  std::function<void()> wake_;
  int nextSource_ = 1;
  std::vector<std::shared_ptr<MidiInbox>> inboxes_;
};

}  // namespace rt::headless
