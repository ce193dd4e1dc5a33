#include "runtime/audio/note_lane.h"

#include <algorithm>

#include "runtime/audio/mixer_control.h"
#include "runtime/audio/sample_bank.h"

namespace rt {

NoteLane::NoteLane(Mixer& mixer, MixerControl& control, SampleBank& samples)
    : mixer_(mixer), control_(control), samples_(samples) {}

// A slot is taken by moving its generation on from the one the mixer has finished with; two
// threads never take the same one, and a slot goes to no one while its voice may still sound.
bool NoteLane::claim(int& index, std::uint32_t& generation) {
  const unsigned start = nextSlot_.fetch_add(1, std::memory_order_relaxed);
  for (int i = 0; i < Mixer::kLaneVoices; ++i) {
    const int at = static_cast<int>((start + static_cast<unsigned>(i)) % Mixer::kLaneVoices);
    std::uint32_t last = claimed_[at].load(std::memory_order_acquire);
    const std::uint32_t finished =
        mixer_.voiceStatus(Mixer::kVoices + at).finished.load(std::memory_order_acquire);
    if (finished < last) continue;
    if (claimed_[at].compare_exchange_strong(last, last + 1, std::memory_order_acq_rel)) {
      index = at;
      generation = last + 1;
      return true;
    }
  }
  return false;
}

// A claim whose start never went out: no one else can have taken the slot since.
void NoteLane::release(int index, std::uint32_t generation) {
  claimed_[index].store(generation - 1, std::memory_order_release);
}

LaneNote NoteLane::play(int note, double volume, std::uint64_t ticket) {
  LaneNote played;
  const int map = selected_.load(std::memory_order_acquire);
  if (map < 0 || note < 0 || note >= kNotes) return played;
  const Entry& entry = keymaps_[map][note];
  std::array<int, LaneNote::kMaxVoices> slots{};
  std::array<std::uint32_t, LaneNote::kMaxVoices> generations{};
  for (int k = 0; k < entry.count; ++k) {
    if (claim(slots[k], generations[k])) continue;
    for (int j = 0; j < k; ++j) release(slots[j], generations[j]);
    return played;  // a chord sounds whole or goes the event thread's way
  }
  for (int k = 0; k < entry.count; ++k) {
    MixerCommand c;
    c.type = MixerCommand::Type::StartVoice;
    c.slot = Mixer::kVoices + slots[k];
    c.generation = generations[k];
    c.volume = static_cast<float>(std::clamp(volume, 0.0, 1.0));
    c.sample = entry.pcm[k];
    c.ticket = ticket;
    if (!mixer_.sendOnLane(c)) {
      for (int j = k; j < entry.count; ++j) release(slots[j], generations[j]);
      break;
    }
    played.voices[played.count++] = {c.slot, c.generation, entry.ids[k]};
  }
  if (played.count > 0) played.keymap = map;
  return played;
}

bool NoteLane::hasKeymap(int index) const {
  return index >= 0 && index < kKeymaps && keymapSet_[index];
}

bool NoteLane::samplesReady() const { return samples_.ready(); }

bool NoteLane::setKeymap(int index, const Keymap& keymap) {
  if (index < 0 || index >= kKeymaps || keymapSet_[index] || !samples_.ready()) return false;
  std::array<Entry, kNotes>& entries = keymaps_[index];
  for (int note = 0; note < kNotes; ++note) {
    Entry& entry = entries[note];
    entry = Entry{};
    for (const SampleId id : keymap[note]) {
      const SamplePcm* pcm = samples_.get(id);
      if (!pcm || entry.count == LaneNote::kMaxVoices) continue;  // a broken file stays silent
      entry.pcm[entry.count] = pcm;
      entry.ids[entry.count] = id;
      ++entry.count;
    }
  }
  keymapSet_[index] = true;
  return true;
}

void NoteLane::select(int index) {
  selected_.store(hasKeymap(index) ? index : -1, std::memory_order_release);
}

void NoteLane::beginEvent(const LaneNote& note, std::uint64_t ticket) {
  for (int k = 0; k < note.count; ++k) {
    const LaneNote::Voice& v = note.voices[k];
    control_.adoptLaneVoice(v.slot, v.generation, v.sample, ticket);
  }
  eventTicket_ = ticket;
}

void NoteLane::stopAll() {
  if (eventTicket_ != 0) {
    control_.stopAllBefore(eventTicket_);
  } else {
    control_.stopAll();
  }
}

}  // namespace rt
