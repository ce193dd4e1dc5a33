/*
 * Gives each plugged source its own inbox, numbered from 1 and sharing one wake callback;
 * deliver() empties them into this object and drops those whose handTo returns true.
 */
#include "runtime/headless/fake_midi_input.h"

#include <algorithm>
#include <utility>

namespace rt::headless {

FakeMidiInput::FakeMidiInput(std::function<void()> wake) : wake_(std::move(wake)) {}

std::shared_ptr<MidiInbox> FakeMidiInput::plug() {
  inboxes_.push_back(std::make_shared<MidiInbox>(nextSource_++, wake_, laneSlot()));
  return inboxes_.back();
}

void FakeMidiInput::deliver() {
  inboxes_.erase(std::remove_if(inboxes_.begin(), inboxes_.end(),
                                [this](const auto& inbox) { return inbox->handTo(*this); }),
                 inboxes_.end());
}

}  // namespace rt::headless
