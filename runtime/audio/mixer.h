// The mixer: sample voices and stream channels summed in float, then a soft limiter, into
// interleaved stereo float frames at the device's rate.
//
// render() runs on the audio thread, called by the device. Its rules:
//  - it never locks, allocates or frees memory, logs, does I/O or waits for anything;
//  - it learns what to do only from the commands it pops off a single-producer
//    single-consumer queue, which the event thread fills with send(), from a stop-all
//    counter, which needs no room in the queue, and from the lane: voice starts that other
//    threads (a MIDI keyboard's) push into a multi-producer queue with sendOnLane(), into slots
//    of their own, and the lane's stop mark, set with every stop-all;
//  - it tells the event thread what happened only through the atomics of SlotStatus;
//  - the sound data it reads (SamplePcm, ChannelPcm) is kept alive by the event thread until
//    the slot that reads it reports that it has finished; of a ChannelPcm it writes only the
//    released count, which tells the event thread what room it may fill again.
// Everything else here (construction, send, the status reads) is for the event thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/audio/mpsc_queue.h"
#include "runtime/audio/sound_data.h"
#include "runtime/audio/spsc_queue.h"

namespace rt {

// What the event thread asks of the mixer. A slot is one voice or channel place; the
// generation tells one use of a slot from the next, so a late command for a slot that has
// moved on is ignored. The epoch is the number of stop-alls asked for before the command:
// a command older than a stop-all is undone by it.
struct MixerCommand {
  enum class Type : std::uint8_t { StartVoice, StartChannel, StopChannel, SetChannelVolume };
  Type type = Type::StartVoice;
  int slot = 0;
  std::uint32_t generation = 0;
  std::uint32_t epoch = 0;
  float volume = 1;
  const SamplePcm* sample = nullptr;  // StartVoice
  std::uint64_t ticket = 0;           // StartVoice on the lane: when its note came, in the
                                      // lane's order (see Mixer::stampLane)
  ChannelPcm* stream = nullptr;       // StartChannel: its window, from the channel's first frame,
                                      // at the mixer's rate
};

// What the audio thread reports about one slot. Generations only grow.
struct SlotStatus {
  static std::uint64_t pack(std::uint32_t generation, std::uint32_t frames) {
    return (std::uint64_t{generation} << 32) | frames;
  }
  // The generation playing and its position in frames of its sound data (a channel's: from
  // its first frame).
  std::atomic<std::uint64_t> progress{0};
  // The latest generation that reached the end of its sound (set before finished).
  std::atomic<std::uint32_t> reachedEnd{0};
  // The latest generation that is over (ended, stopped or replaced): its data is free.
  std::atomic<std::uint32_t> finished{0};
};

class Mixer {
 public:
  static constexpr int kVoices = 128;  // the event thread's voice slots, 0 .. kVoices - 1
  // The lane's slots follow them, kVoices .. kAllVoices - 1.
  static constexpr int kLaneVoices = 32;
  static constexpr int kAllVoices = kVoices + kLaneVoices;
  static constexpr int kChannels = 16;
  static constexpr std::size_t kQueueSize = 4096;  // commands between two buffers
  static constexpr std::size_t kLaneQueueSize = 1024;
  static constexpr double kRampMs = 5;     // fades of stops, channel starts and volume changes
  static constexpr float kCeiling = 0.9f;  // the limiter keeps every output sample below this

  explicit Mixer(int sampleRate);
  int sampleRate() const { return rate_; }

  // Event thread: false when the queue is full (the device has not pulled for a while).
  bool send(const MixerCommand& command) { return commands_.push(command); }
  // Event thread: every voice and channel started before this call fades out at the start of
  // the next buffer, however full the queue is.
  void stopAll() { stopEpoch_.store(epoch() + 1, std::memory_order_release); }
  std::uint32_t epoch() const { return stopEpoch_.load(std::memory_order_relaxed); }

  // Any thread: the lane's next ticket. Tickets only grow; a stop-all made for an input event
  // stops the lane's voices whose tickets are older than the event's, so that a note that came
  // after the event sounds on, as it would have had it waited for the event thread.
  std::uint64_t stampLane() { return laneClock_.fetch_add(1, std::memory_order_seq_cst) + 1; }
  std::uint64_t laneNow() const { return laneClock_.load(std::memory_order_seq_cst); }
  // Any thread: a StartVoice into a lane slot that the sender owns (its status is finished
  // with the slot's last generation). False when the lane's queue is full.
  bool sendOnLane(const MixerCommand& command) { return lane_.push(command); }
  // Event thread: lane voices with a ticket below this one fade out at the start of the next
  // buffer, and lane starts with one below it never sound. Marks only grow.
  void stopLaneBefore(std::uint64_t ticket) {
    if (ticket > laneStop_.load(std::memory_order_relaxed))
      laneStop_.store(ticket, std::memory_order_release);
  }
  const SlotStatus& voiceStatus(int slot) const { return voiceStatus_[slot]; }
  const SlotStatus& channelStatus(int slot) const { return channelStatus_[slot]; }

  // Audio thread: fills `out` with `frames` interleaved stereo frames.
  void render(float* out, int frames);

 private:
  static constexpr int kChunk = 512;
  static constexpr int kGroup = 4;  // voices mixed in one pass over the bus

  // A gain that moves in a straight line to its target over a number of frames.
  struct Ramp {
    float gain = 0;
    float target = 0;
    float step = 0;
    int left = 0;
    void jump(float to);
    void to(float target, int frames);
    float next();
  };

  struct Voice {
    const SamplePcm* sample = nullptr;     // null: the slot is free
    const std::int16_t* frames = nullptr;  // the sample's, kept here: one read less per buffer
    std::int64_t length = 0;
    std::uint32_t generation = 0;
    std::int64_t position = 0;
    Ramp gain;
    bool stopping = false;
    bool rendered = false;
  };

  struct Channel {
    ChannelPcm* stream = nullptr;  // null: the slot is free
    std::uint32_t generation = 0;
    bool placed = false;        // its first frames have come
    std::int64_t position = 0;  // in frames from the channel's first
    Ramp gain;
    bool stopping = false;
    bool rendered = false;
  };

  void takeCommands();
  void takeLane();
  void catchUpWithStopAll(std::uint32_t epoch);
  void apply(const MixerCommand& c);
  void discard(const MixerCommand& c);
  void startVoice(const MixerCommand& c);
  void startChannel(const MixerCommand& c);
  void stopEverything();
  void stopVoice(Voice& v, int slot);
  void stopChannel(Channel& ch, int slot);
  void finishVoice(Voice& v, int slot, bool reachedEnd);
  void finishChannel(Channel& ch, int slot, bool reachedEnd);

  void renderChunk(float* out, int frames);
  bool anythingActive() const;
  void mixVoices(int frames);
  void mixGroup(const int* slots, int count, int frames);
  void mixVoice(Voice& v, int slot, int frames);
  void advanceVoice(Voice& v, int slot, int played);
  void mixChannel(Channel& ch, int slot, int frames);
  void limit(float* out, int frames);
  void publish();

  int rate_;
  int rampFrames_;
  int limiterHold_;       // frames the limiter's envelope holds a peak
  float limiterRelease_;  // per-frame factor of the envelope after the hold
  float envelope_ = 0;
  int holdLeft_ = 0;

  SpscQueue<MixerCommand, kQueueSize> commands_;
  std::atomic<std::uint32_t> stopEpoch_{0};  // written by the event thread
  std::uint32_t appliedEpoch_ = 0;           // the audio thread's copy
  MpscQueue<MixerCommand, kLaneQueueSize> lane_;
  std::atomic<std::uint64_t> laneClock_{0};
  std::atomic<std::uint64_t> laneStop_{0};                // written by the event thread
  std::uint64_t appliedLaneStop_ = 0;                     // the audio thread's copy
  std::array<std::uint64_t, kLaneVoices> laneTickets_{};  // of the lane slots' voices
  std::array<Voice, kAllVoices> voices_{};
  std::array<Channel, kChannels> channels_{};
  std::array<SlotStatus, kAllVoices> voiceStatus_{};
  std::array<SlotStatus, kChannels> channelStatus_{};
  std::array<float, kChunk> mono_{};        // voices, which are all mono
  std::array<float, 2 * kChunk> stereo_{};  // channels
};

}  // namespace rt
