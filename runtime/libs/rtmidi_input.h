// The desktop's MIDI keyboards: every source port of the ALSA sequencer, through RtMidi. A
// watcher thread looks at the ports every kLookEvery, opens an RtMidi input on each new one and
// closes the input of one that is gone (its source then lets go of what it held); the inputs'
// messages come to the event thread through their inboxes. Without a sequencer (no
// /dev/snd/seq) it says so in one line on standard error and hears nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/midi/midi_inbox.h"
#include "runtime/midi/midi_input.h"

class RtMidiIn;

namespace rt::libs {

class RtMidiInput final : public MidiInput {
 public:
  // A keyboard plugged in is heard within this, and one unplugged let go within it.
  static constexpr std::chrono::milliseconds kLookEvery{250};

  // `wake` wakes the main loop; it is called from RtMidi's threads.
  explicit RtMidiInput(std::function<void()> wake);
  ~RtMidiInput() override;
  RtMidiInput(const RtMidiInput&) = delete;
  RtMidiInput& operator=(const RtMidiInput&) = delete;

  void deliver() override;
  bool hasSequencer() const { return watcher_.joinable(); }

  // What RtMidi's thread calls with each message of a port: it goes to the port's inbox
  // (`inbox`, a MidiInbox) as it is.
  static void onMessage(double stamp, std::vector<unsigned char>* message, void* inbox);

 private:
  struct Port;
  void watch();
  void look(RtMidiIn& lister, std::vector<std::unique_ptr<Port>>& open);
  std::unique_ptr<Port> openPort(unsigned index, const std::string& name);

  std::function<void()> wake_;
  int nextSource_ = 1;  // the watcher's
  std::mutex mutex_;    // guards arrived_ and quit_
  std::condition_variable quitting_;
  std::vector<std::shared_ptr<MidiInbox>> arrived_;  // new ports' inboxes for the event thread
  std::atomic<bool> anyArrived_{false};
  bool quit_ = false;
  std::vector<std::shared_ptr<MidiInbox>> inboxes_;  // the event thread's
  std::thread watcher_;
};

}  // namespace rt::libs
