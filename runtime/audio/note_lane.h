// Notes that sound from the thread they arrive on, a MIDI keyboard's, without waiting for the
// event thread. The event thread says what a note sounds (a keymap, selected while the
// instrument is there to hear); the note's thread then claims free lane slots, pushes their
// starts into the mixer's lane and sends what it started along with the note. The event thread
// does the rest of the note when it comes (pictures, what is held) and adopts its voices, which
// its stop-alls then stop as they stop its own. With no keymap selected, a note outside it, or
// every lane slot busy, nothing starts and the note goes the event thread's way as before.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "runtime/audio/audio.h"
#include "runtime/audio/mixer.h"

namespace rt {

class MixerControl;
class SampleBank;

// What one note started on the lane: the mixer's slot and generation of each voice.
struct LaneNote {
  static constexpr int kMaxVoices = 3;  // a triad
  struct Voice {
    int slot = 0;
    std::uint32_t generation = 0;
    SampleId sample = 0;
  };
  std::array<Voice, kMaxVoices> voices{};
  int count = 0;
  int keymap = -1;  // the keymap that chose its samples
};

class NoteLane {
 public:
  static constexpr int kNotes = 128;
  static constexpr int kKeymaps = 4;
  // The samples each MIDI note sounds, at most LaneNote::kMaxVoices; a note with none is left
  // to the event thread.
  using Keymap = std::array<std::vector<SampleId>, kNotes>;

  NoteLane(Mixer& mixer, MixerControl& control, SampleBank& samples);
  NoteLane(const NoteLane&) = delete;
  NoteLane& operator=(const NoteLane&) = delete;
  virtual ~NoteLane() = default;

  // What a MIDI source's inbox calls is virtual: the desktop's MIDI backend lives in a module
  // loaded late, with no copy of the lane's code, and reaches the program's through the object.

  // Any thread: the ticket of an event as it comes, in the order of every source's events.
  virtual std::uint64_t stamp() { return mixer_.stampLane(); }
  // Any thread: starts the note's voices at `volume` if the selected keymap sounds it and
  // enough lane slots are free; never locks, waits or allocates.
  virtual LaneNote play(int note, double volume, std::uint64_t ticket);

  // Event thread. A keymap is set once for the whole run; false (and nothing set) while a
  // sample is still being decoded, or for an index out of range.
  bool hasKeymap(int index) const;
  bool samplesReady() const;
  bool setKeymap(int index, const Keymap& keymap);
  void select(int index);  // -1: the lane starts nothing
  int selected() const { return selected_.load(std::memory_order_relaxed); }

  // Event thread: an event that came with `ticket` is being handled; the note it brought is
  // adopted, and the stop-alls made for it leave the lane's later notes sounding.
  virtual void beginEvent(const LaneNote& note, std::uint64_t ticket);
  virtual void endEvent() { eventTicket_ = 0; }
  // Event thread: the app's stop-all.
  void stopAll();

 private:
  struct Entry {
    int count = 0;
    std::array<const SamplePcm*, LaneNote::kMaxVoices> pcm{};
    std::array<SampleId, LaneNote::kMaxVoices> ids{};
  };
  bool claim(int& index, std::uint32_t& generation);
  void release(int index, std::uint32_t generation);

  Mixer& mixer_;
  MixerControl& control_;
  SampleBank& samples_;
  std::array<std::array<Entry, kNotes>, kKeymaps> keymaps_{};  // written before selected
  std::array<bool, kKeymaps> keymapSet_{};
  std::atomic<int> selected_{-1};
  // The generation last claimed in each lane slot: the slot is free once the mixer reports
  // that generation finished.
  std::array<std::atomic<std::uint32_t>, Mixer::kLaneVoices> claimed_{};
  std::atomic<unsigned> nextSlot_{0};  // where the next claim starts to look
  std::uint64_t eventTicket_ = 0;      // the event thread's: 0 while no event is handled
};

}  // namespace rt
