// Where one MIDI source's messages wait for the event thread. The source's own thread posts
// them (it never locks, waits or allocates) and wakes the main loop; the event thread takes
// them in MidiInput::deliver(). Messages that find the inbox full are lost, and the source then
// lets go of everything it held, so that no note hangs; so does a source that is unplugged,
// once the messages it sent before are taken. With a note lane, each message is stamped with
// the lane's ticket as it comes, and a note-on starts its sound there at once when the lane
// can take it (only when the inbox has room for the event that tells of it).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "runtime/audio/spsc_queue.h"
#include "runtime/midi/midi_input.h"

namespace rt {

class MidiInbox {
 public:
  static constexpr std::size_t kCapacity = 1024;

  // `wake` wakes the main loop; it is called from the source's thread. `lane`, when given,
  // holds the note lane to play through (or null) for as long as the inbox lives.
  MidiInbox(int source, std::function<void()> wake, const std::atomic<NoteLane*>* lane = nullptr);

  int source() const { return source_; }

  // The source's thread: one MIDI message as it came.
  void post(const std::uint8_t* bytes, std::size_t size);
  // Any thread, once the source posts no more: it is gone.
  void unplug();

  // The event thread: hands what came to `input`'s listeners. True once the source is gone
  // and everything it sent has been handed over.
  bool handTo(MidiInput& input);

 private:
  int source_;
  std::function<void()> wake_;
  const std::atomic<NoteLane*>* lane_;
  SpscQueue<MidiEvent, kCapacity> events_;
  std::atomic<bool> lost_{false};
  std::atomic<bool> unplugged_{false};
};

}  // namespace rt
