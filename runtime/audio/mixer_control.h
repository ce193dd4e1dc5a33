// The event thread's side of the mixer: it picks the slot for every voice and channel, sends
// the commands (holding back those the queue cannot take yet), reads positions and ends back
// from the slots' atomics, and keeps each stream's data alive until the mixer is done with it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "runtime/audio/mixer.h"
#include "runtime/audio/sound_data.h"

namespace rt {

class MixerControl {
 public:
  struct Voice {
    int tag = 0;  // what the caller gave startVoice, e.g. a sample id
    double positionMs = 0;
  };
  struct Channel {
    int id = 0;
    double positionMs = 0;
    double volume = 1;
  };

  explicit MixerControl(Mixer& mixer);

  // `pcm` must stay alive as long as the mixer does.
  void startVoice(int tag, const SamplePcm& pcm, double volume);
  // Silences what sounds, the lane's voices started so far included.
  void stopAll();
  // The same, but of the lane's voices only those with a ticket below `ticket`: the stop-all
  // an input event makes leaves the notes that came after the event sounding.
  void stopAllBefore(std::uint64_t ticket);
  // A voice another thread started in a lane slot, as that thread told it: listed while it
  // sounds, and stopped by the stop-alls it is older than.
  void adoptLaneVoice(int slot, std::uint32_t generation, int tag, std::uint64_t ticket);

  // Returns the new channel's id (never 0). The window holds the stream from `fromMs` on;
  // positions count from there.
  int startChannel(std::shared_ptr<ChannelPcm> window, double fromMs, double volume);
  void stopChannel(int channel);
  void setChannelVolume(int channel, double volume);
  double channelPositionMs(int channel) const;
  bool channelEnded(int channel) const;
  bool channelOver(int channel) const;  // stopped, ended, or unknown
  // The channel's owner is gone: it is stopped, and forgotten once the mixer is done with it.
  void forgetChannel(int channel);

  // Sends commands held back before and frees what the mixer has finished with.
  void update();

  std::vector<Voice> soundingVoices() const;
  std::vector<Channel> soundingChannels() const;

 private:
  struct VoiceSlot {
    std::uint32_t generation = 0;
    int tag = 0;
    bool stopped = true;
    bool dropped = false;  // its start never reached the mixer
  };
  struct LaneVoice {
    std::uint32_t generation = 0;
    int tag = 0;
    std::uint64_t ticket = 0;
    bool stopped = true;
  };
  struct ChannelRecord {
    int slot = 0;
    std::uint32_t generation = 0;
    double startMs = 0;
    double volume = 1;
    std::shared_ptr<ChannelPcm> stream;  // until the mixer has finished with the slot
    bool stopped = false;
    bool released = false;  // the slot is free; finalMs and ended hold the outcome
    double finalMs = 0;
    bool ended = false;
    bool forgotten = false;
  };
  // Data of a channel whose slot was taken over before the mixer let go of it.
  struct Retired {
    int slot = 0;
    std::uint32_t generation = 0;
    std::shared_ptr<ChannelPcm> stream;
  };

  void send(MixerCommand command);
  void dropHeldBack();
  bool voiceBusy(int slot) const;
  bool laneVoiceSounding(int index) const;
  double voicePositionMs(int slot, std::uint32_t generation) const;
  int voiceSlotForNewVoice() const;
  int freeChannelSlot();
  void takeOverChannelSlot(int slot);
  void release(ChannelRecord& record);
  void collectFinishedChannels();
  bool finishedInMixer(const ChannelRecord& record) const;
  double livePositionMs(const ChannelRecord& record) const;
  bool liveEnded(const ChannelRecord& record) const;
  const ChannelRecord* record(int channel) const;

  Mixer& mixer_;
  std::deque<MixerCommand> heldBack_;
  std::uint32_t nextGeneration_ = 1;
  std::array<VoiceSlot, Mixer::kVoices> voices_{};
  std::array<LaneVoice, Mixer::kLaneVoices> laneVoices_{};
  std::uint64_t laneStop_ = 0;                         // the latest mark given to the mixer
  std::array<int, Mixer::kChannels> channelInSlot_{};  // 0: the slot is free
  std::map<int, ChannelRecord> channels_;
  std::vector<Retired> retired_;
  int nextChannel_ = 1;
};

}  // namespace rt
