// MIDI keyboards as the app hears them, on the event thread: notes with their velocity, the
// sustain pedal, and a source letting go of everything it held. A backend gathers the messages
// of every connected input on its own threads and hands them over in deliver(), which the main
// loop calls on every turn; the backend wakes the loop when a message comes. With a note lane
// to play through, a note-on starts its sound on the source's own thread first, and its event
// tells what it started.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/audio/note_lane.h"

namespace rt {

struct MidiEvent {
  enum class Type : std::uint8_t {
    NoteOn,   // note, velocity 1 .. 127
    NoteOff,  // note (a note-on of velocity 0 is one too)
    Pedal,    // the sustain pedal (controller 64): pedalDown
    AllOff,   // what the source holds is let go: it was unplugged, lost messages, or said so
  };
  Type type = Type::NoteOn;
  int source = 0;  // which input: each connected one has its own, for the whole run
  int note = 0;    // MIDI's note number: 60 is middle C
  int velocity = 0;
  bool pedalDown = false;
  std::uint64_t ticket = 0;  // from the lane, when it came through one; 0 otherwise
  LaneNote lane;             // NoteOn: what the lane already started of it
};

// The event one MIDI message makes, on any channel: note-on, note-off, the sustain controller,
// and all-notes-off and all-sound-off as AllOff; nothing for every other message.
std::optional<MidiEvent> midiEventOf(int source, const std::uint8_t* bytes, std::size_t size);
// A note's volume: its velocity of 127 is full volume.
double velocityVolume(int velocity);

using MidiListener = std::function<void(const MidiEvent&)>;
// Events go to its listener for as long as it is kept.
using MidiSubscription = std::shared_ptr<MidiListener>;

class MidiInput {
 public:
  virtual ~MidiInput() = default;

  [[nodiscard]] MidiSubscription listen(MidiListener listener);
  // Hands the events that came in since the last call to the listeners, each source's in
  // the order they came.
  virtual void deliver() = 0;
  // One event to the listeners at once: how deliver() passes them on, and how a scripted run
  // plays a note.
  void receive(const MidiEvent& event);

  // Any thread: note-ons start their sound on their source's thread through `lane` (null: on
  // the event thread only, as their listeners play them). The runtime connects its audio's.
  void playThrough(NoteLane* lane) { lane_.store(lane, std::memory_order_release); }

 protected:
  // Where the backend's inboxes find the lane.
  const std::atomic<NoteLane*>* laneSlot() const { return &lane_; }

 private:
  std::vector<std::weak_ptr<MidiListener>> listeners_;
  std::atomic<NoteLane*> lane_{nullptr};
};

}  // namespace rt
