/*
 * Turns raw MIDI messages into events and passes events to the registered listeners. Listeners are
 * held weakly: the subscription returned by listen() is the only strong reference kept, so
 * dropping it ends delivery, and the dead entry is swept out after the next event.
 */
#include "runtime/midi/midi_input.h"

#include <algorithm>

namespace rt {
namespace {

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kController = 0xB0;
constexpr std::uint8_t kSustain = 64;
constexpr std::uint8_t kAllSoundOff = 120;
constexpr std::uint8_t kAllNotesOff = 123;
constexpr std::uint8_t kPedalDownFrom = 64;  // controller values 64 .. 127 hold the pedal down

}  // namespace

std::optional<MidiEvent> midiEventOf(int source, const std::uint8_t* bytes, std::size_t size) {
  if (size < 3) return std::nullopt;
  // The low four bits are the channel: 0x93 becomes 0x90, a note-on.
  const std::uint8_t kind = bytes[0] & 0xF0;
  const int data1 = bytes[1] & 0x7F;
  const int data2 = bytes[2] & 0x7F;
  MidiEvent event;
  event.source = source;
  if (kind == kNoteOn || kind == kNoteOff) {
    event.type = kind == kNoteOn && data2 > 0 ? MidiEvent::Type::NoteOn : MidiEvent::Type::NoteOff;
    event.note = data1;
    event.velocity = event.type == MidiEvent::Type::NoteOn ? data2 : 0;
    return event;
  }
  if (kind != kController) return std::nullopt;
  if (data1 == kSustain) {
    event.type = MidiEvent::Type::Pedal;
    event.pedalDown = data2 >= kPedalDownFrom;
    return event;
  }
  if (data1 == kAllSoundOff || data1 == kAllNotesOff) {
    event.type = MidiEvent::Type::AllOff;
    return event;
  }
  return std::nullopt;
}

double velocityVolume(int velocity) { return std::clamp(velocity, 0, 127) / 127.0; }

MidiSubscription MidiInput::listen(MidiListener listener) {
  auto subscription = std::make_shared<MidiListener>(std::move(listener));
  listeners_.push_back(subscription);
  return subscription;
}

// A listener may drop its own subscription, or another's, or add one, while it runs.
void MidiInput::receive(const MidiEvent& event) {
  // Goes by index and rereads the size, because a listener that subscribes another may reallocate
  // the vector; the newcomer hears this event too. The locked pointer keeps a listener alive while
  // it runs, even if it drops its own subscription.
  for (std::size_t i = 0; i < listeners_.size(); ++i) {
    if (const auto listener = listeners_[i].lock()) (*listener)(event);
  }
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [](const auto& l) { return l.expired(); }),
                   listeners_.end());
}

}  // namespace rt
