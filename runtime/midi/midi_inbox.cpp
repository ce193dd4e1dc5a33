/*
 * Carries one source's MIDI messages to the event thread through a queue, with two atomic flags
 * for loss and unplugging. Posting decodes, stamps and queues a message; handing over drains the
 * queue first and reports a loss or departure last.
 */
#include "runtime/midi/midi_inbox.h"

#include <utility>

namespace rt {

MidiInbox::MidiInbox(int source, std::function<void()> wake, const std::atomic<NoteLane*>* lane)
    : source_(source), wake_(std::move(wake)), lane_(lane) {}

void MidiInbox::post(const std::uint8_t* bytes, std::size_t size) {
  std::optional<MidiEvent> event = midiEventOf(source_, bytes, size);
  if (!event) return;
  if (NoteLane* lane = lane_ ? lane_->load(std::memory_order_acquire) : nullptr) {
    event->ticket = lane->stamp();
    if (event->type == MidiEvent::Type::NoteOn && events_.hasRoom())
      event->lane = lane->play(event->note, velocityVolume(event->velocity), event->ticket);
  }
  if (!events_.push(*event)) lost_.store(true, std::memory_order_release);
  if (wake_) wake_();
}

void MidiInbox::unplug() {
  unplugged_.store(true, std::memory_order_release);
  if (wake_) wake_();
}

bool MidiInbox::handTo(MidiInput& input) {
  // Read first: a source unplugged now has posted everything before it, and that is taken below.
  const bool gone = unplugged_.load(std::memory_order_acquire);
  NoteLane* lane = lane_ ? lane_->load(std::memory_order_acquire) : nullptr;
  MidiEvent event;
  while (events_.pop(event)) {
    // Ticket 0 marks an event posted while no lane was connected; it goes to the listeners without
    // the lane's bracket.
    if (!lane || event.ticket == 0) {
      input.receive(event);
      continue;
    }
    lane->beginEvent(event.lane, event.ticket);
    input.receive(event);
    lane->endEvent();
  }
  MidiEvent allOff;
  allOff.type = MidiEvent::Type::AllOff;
  allOff.source = source_;
  // The exchange stands first so that the flag is cleared even when the source is gone. One AllOff
  // covers however many messages were lost.
  if (lost_.exchange(false, std::memory_order_acq_rel) || gone) input.receive(allOff);
  return gone;
}

}  // namespace rt
