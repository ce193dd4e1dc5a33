/*
 * Keeps the event thread's own record of the voices and channels it has asked the mixer to play,
 * and answers questions about them from those records and the mixer's slot status. A start picks a
 * slot, takes a fresh generation and goes out as a command; commands that find the queue full wait
 * in order until update() sends them. A channel's record shares ownership of its stream, which
 * must outlive the mixer's reads, so it is let go only once the slot reports the generation
 * finished or the start is dropped unsent.
 */
#include "runtime/audio/mixer_control.h"

#include <algorithm>
#include <utility>

namespace rt {
namespace {

// Undoes SlotStatus::pack: the generation sits in the upper 32 bits, the frame count in the lower,
// so both come from one atomic read and belong together.
std::uint32_t generationOf(std::uint64_t progress) {
  return static_cast<std::uint32_t>(progress >> 32);
}
std::uint32_t framesOf(std::uint64_t progress) { return static_cast<std::uint32_t>(progress); }

}  // namespace

MixerControl::MixerControl(Mixer& mixer) : mixer_(mixer) {}

// The epoch is stamped here and not when the queue takes the command, so one that waits across a
// stop-all still counts as older than it. Once anything waits, later commands line up behind it
// even if the queue has room again.
void MixerControl::send(MixerCommand command) {
  command.epoch = mixer_.epoch();
  if (heldBack_.empty() && mixer_.send(command)) return;
  heldBack_.push_back(command);  // keeps the order; sent by update() once there is room
}

void MixerControl::update() {
  while (!heldBack_.empty() && mixer_.send(heldBack_.front())) heldBack_.pop_front();
  collectFinishedChannels();
  // A retired entry keeps the stream of a channel that lost its slot. Any finished generation at
  // or above its own means the mixer has moved past it, and erasing the entry gives up this share
  // of the data.
  retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                [this](const Retired& r) {
                                  return mixer_.channelStatus(r.slot).finished.load(
                                             std::memory_order_acquire) >= r.generation;
                                }),
                 retired_.end());
}

// ---- voices ------------------------------------------------------------------------------

bool MixerControl::voiceBusy(int slot) const {
  // Generation 0 marks a slot not used yet. A dropped start never reached the mixer, so its
  // generation would not show up as finished and the slot would look busy without the flag.
  const VoiceSlot& v = voices_[slot];
  return v.generation != 0 && !v.dropped &&
         mixer_.voiceStatus(slot).finished.load(std::memory_order_acquire) < v.generation;
}

// A free slot, or else the one that matters least: a stopped voice, then the oldest.
int MixerControl::voiceSlotForNewVoice() const {
  int best = 0;
  for (int i = 0; i < Mixer::kVoices; ++i) {
    if (!voiceBusy(i)) return i;
    const VoiceSlot& v = voices_[i];
    const VoiceSlot& b = voices_[best];
    // Pairs compare the flag first, and false sorts before true: a stopped voice of generation 9
    // gives (false, 9), which beats a sounding one of generation 4 with (true, 4).
    if (std::make_pair(!v.stopped, v.generation) < std::make_pair(!b.stopped, b.generation))
      best = i;
  }
  return best;
}

void MixerControl::startVoice(int tag, const SamplePcm& pcm, double volume) {
  const int slot = voiceSlotForNewVoice();
  const std::uint32_t generation = nextGeneration_++;
  voices_[slot] = VoiceSlot{generation, tag, false, false};
  MixerCommand c;
  c.type = MixerCommand::Type::StartVoice;
  c.slot = slot;
  c.generation = generation;
  c.volume = static_cast<float>(volume);
  // Only the address travels, so the caller must keep the sample alive until the slot reports this
  // generation finished.
  c.sample = &pcm;
  send(c);
}

// Marks compare with a strict less-than, hence the plus one: with the lane's clock at 7 the mark
// is 8, so ticket 7 stops and the next note, stamped 8, sounds.
void MixerControl::stopAll() { stopAllBefore(mixer_.laneNow() + 1); }

void MixerControl::stopAllBefore(std::uint64_t ticket) {
  dropHeldBack();
  for (VoiceSlot& v : voices_) v.stopped = true;
  for (auto& [id, record] : channels_) record.stopped = true;
  // An event with an older ticket must not pull the mark back, or lane voices already stopped
  // would be judged by a lower one.
  laneStop_ = std::max(laneStop_, ticket);
  for (LaneVoice& v : laneVoices_) {
    if (v.ticket < laneStop_) v.stopped = true;
  }
  // The mark goes first: a buffer that sees the stop-all sees the lane's part of it.
  mixer_.stopLaneBefore(laneStop_);
  mixer_.stopAll();
}

// Two sources' voices may be told out of the order they took the slot in: the newer stays.
void MixerControl::adoptLaneVoice(int slot, std::uint32_t generation, int tag,
                                  std::uint64_t ticket) {
  LaneVoice& v = laneVoices_.at(static_cast<std::size_t>(slot - Mixer::kVoices));
  // A repeated report of the same generation is ignored too, so it cannot clear a stopped flag.
  if (generation <= v.generation) return;
  // A note stamped before the last stop mark may be told only afterwards; it enters as already
  // stopped.
  v = LaneVoice{generation, tag, ticket, ticket < laneStop_};
}

bool MixerControl::laneVoiceSounding(int index) const {
  const LaneVoice& v = laneVoices_[index];
  return !v.stopped &&
         mixer_.voiceStatus(Mixer::kVoices + index).finished.load(std::memory_order_acquire) <
             v.generation;
}

double MixerControl::voicePositionMs(int slot, std::uint32_t generation) const {
  const std::uint64_t progress = mixer_.voiceStatus(slot).progress.load(std::memory_order_relaxed);
  // Until the mixer has started this generation, the status still describes the slot's previous
  // use, so the position reads as zero. At 48000 Hz, 24000 frames give 500 ms.
  const double frames = generationOf(progress) == generation ? framesOf(progress) : 0;
  return frames * 1000 / mixer_.sampleRate();
}

// Everything still held back would be undone by the stop-all anyway: it is dropped here, so
// that a device that does not pull for a while does not pile up commands.
void MixerControl::dropHeldBack() {
  for (const MixerCommand& c : heldBack_) {
    // The slot may have gone to a newer voice while this start waited; only the start that still
    // owns the slot marks it.
    if (c.type == MixerCommand::Type::StartVoice && voices_[c.slot].generation == c.generation) {
      voices_[c.slot].dropped = true;
    }
    if (c.type == MixerCommand::Type::StartChannel) {
      const auto it = channels_.find(channelInSlot_[c.slot]);
      if (it != channels_.end() && it->second.generation == c.generation) {
        // The mixer never received this start, so the stream can go without waiting for a finished
        // report.
        release(it->second);
        if (it->second.forgotten) channels_.erase(it);
      }
    }
  }
  // The dropped starts may now point at streams that are gone, so none of them may be sent after
  // this.
  heldBack_.clear();
}

std::vector<MixerControl::Voice> MixerControl::soundingVoices() const {
  std::vector<Voice> out;
  for (int i = 0; i < Mixer::kVoices; ++i) {
    const VoiceSlot& v = voices_[i];
    if (v.stopped || !voiceBusy(i)) continue;
    out.push_back({v.tag, voicePositionMs(i, v.generation)});
  }
  for (int i = 0; i < Mixer::kLaneVoices; ++i) {
    if (!laneVoiceSounding(i)) continue;
    out.push_back(
        {laneVoices_[i].tag, voicePositionMs(Mixer::kVoices + i, laneVoices_[i].generation)});
  }
  return out;
}

// ---- channels ----------------------------------------------------------------------------

int MixerControl::freeChannelSlot() {
  for (int s = 0; s < Mixer::kChannels; ++s) {
    if (channelInSlot_[s] == 0) return s;
  }
  int best = 0;
  for (int s = 1; s < Mixer::kChannels; ++s) {
    // A nonzero entry has a record to find, because records are erased only after release() has
    // zeroed their slot.
    const ChannelRecord& r = channels_.at(channelInSlot_[s]);
    const ChannelRecord& b = channels_.at(channelInSlot_[best]);
    if (std::make_pair(!r.stopped, r.generation) < std::make_pair(!b.stopped, b.generation))
      best = s;
  }
  takeOverChannelSlot(best);
  return best;
}

// The slot's channel counts as stopped where it is now; its data stays alive until the mixer
// has moved on to the new channel.
void MixerControl::takeOverChannelSlot(int slot) {
  const auto it = channels_.find(channelInSlot_[slot]);
  ChannelRecord& r = it->second;
  // The stream is shared with the retired list before release() resets the record's pointer; the
  // other way round, the mixer could be left reading freed data.
  retired_.push_back({slot, r.generation, r.stream});
  r.stopped = true;
  release(r);
  if (r.forgotten) channels_.erase(it);
}

void MixerControl::release(ChannelRecord& record) {
  // Position and end are read while the stream and slot are still the record's own: the position
  // needs the stream's rate, and the slot's status will soon describe another channel.
  record.finalMs = livePositionMs(record);
  record.ended = liveEnded(record);
  record.stream.reset();
  record.released = true;
  channelInSlot_[record.slot] = 0;
}

void MixerControl::collectFinishedChannels() {
  for (int s = 0; s < Mixer::kChannels; ++s) {
    const auto it = channels_.find(channelInSlot_[s]);
    if (it == channels_.end() || !finishedInMixer(it->second)) continue;
    release(it->second);
    if (it->second.forgotten) channels_.erase(it);
  }
}

int MixerControl::startChannel(std::shared_ptr<ChannelPcm> stream, double fromMs, double volume) {
  // Slots of channels that are already over are freed first, so that a sounding channel is not
  // pushed out needlessly.
  collectFinishedChannels();
  const int slot = freeChannelSlot();
  const int id = nextChannel_++;
  ChannelRecord r;
  r.slot = slot;
  r.generation = nextGeneration_++;
  r.startMs = fromMs;
  r.volume = volume;
  r.stream = std::move(stream);
  MixerCommand c;
  c.type = MixerCommand::Type::StartChannel;
  c.slot = slot;
  c.generation = r.generation;
  c.volume = static_cast<float>(volume);
  // Taken before the record is moved into the map, which would leave r.stream null.
  c.stream = r.stream.get();
  channels_[id] = std::move(r);
  channelInSlot_[slot] = id;
  send(c);
  return id;
}

void MixerControl::stopChannel(int channel) {
  const auto it = channels_.find(channel);
  if (it == channels_.end() || it->second.released || it->second.stopped) return;
  // The slot and stream stay taken while the mixer fades the channel out;
  // collectFinishedChannels() frees them later.
  it->second.stopped = true;
  MixerCommand c;
  c.type = MixerCommand::Type::StopChannel;
  c.slot = it->second.slot;
  c.generation = it->second.generation;
  send(c);
}

void MixerControl::setChannelVolume(int channel, double volume) {
  const auto it = channels_.find(channel);
  if (it == channels_.end() || it->second.released || it->second.stopped) return;
  it->second.volume = volume;
  MixerCommand c;
  c.type = MixerCommand::Type::SetChannelVolume;
  c.slot = it->second.slot;
  c.generation = it->second.generation;
  c.volume = static_cast<float>(volume);
  send(c);
}

void MixerControl::forgetChannel(int channel) {
  stopChannel(channel);
  const auto it = channels_.find(channel);
  if (it == channels_.end()) return;
  if (it->second.released) {
    channels_.erase(it);
  } else {
    // The record still owns a stream the mixer may be reading, so it stays until the slot is
    // released, and whoever releases it erases it.
    it->second.forgotten = true;
  }
}

const MixerControl::ChannelRecord* MixerControl::record(int channel) const {
  const auto it = channels_.find(channel);
  return it == channels_.end() ? nullptr : &it->second;
}

bool MixerControl::finishedInMixer(const ChannelRecord& record) const {
  return mixer_.channelStatus(record.slot).finished.load(std::memory_order_acquire) >=
         record.generation;
}

// Until the mixer has placed the channel (it waits for the stream's first frames), it is
// where it was asked to start.
double MixerControl::livePositionMs(const ChannelRecord& record) const {
  const std::uint64_t progress =
      mixer_.channelStatus(record.slot).progress.load(std::memory_order_relaxed);
  const int rate = record.stream ? record.stream->rate() : 0;
  if (generationOf(progress) != record.generation || rate <= 0) return record.startMs;
  // With a start at 2000 ms, 22050 frames at 44100 Hz give 2500 ms.
  return record.startMs + framesOf(progress) * 1000.0 / rate;
}

bool MixerControl::liveEnded(const ChannelRecord& record) const {
  // The finished flag is read first, with acquire: the mixer stores reachedEnd before it, so the
  // second read is then up to date. A channel that was stopped or replaced leaves reachedEnd at
  // another generation.
  return finishedInMixer(record) &&
         mixer_.channelStatus(record.slot).reachedEnd.load(std::memory_order_relaxed) ==
             record.generation;
}

double MixerControl::channelPositionMs(int channel) const {
  const ChannelRecord* r = record(channel);
  if (!r) return 0;
  return r->released ? r->finalMs : livePositionMs(*r);
}

bool MixerControl::channelEnded(int channel) const {
  const ChannelRecord* r = record(channel);
  if (!r) return false;
  return r->released ? r->ended : liveEnded(*r);
}

bool MixerControl::channelOver(int channel) const {
  const ChannelRecord* r = record(channel);
  // Unlike channelEnded(), this holds for an unknown channel and for a stopped one that is still
  // fading.
  return !r || r->released || r->stopped || liveEnded(*r);
}

std::vector<MixerControl::Channel> MixerControl::soundingChannels() const {
  std::vector<Channel> out;
  for (const auto& [id, r] : channels_) {
    if (r.released || r.stopped || r.forgotten || liveEnded(r)) continue;
    out.push_back({id, livePositionMs(r), r.volume});
  }
  return out;
}

}  // namespace rt
