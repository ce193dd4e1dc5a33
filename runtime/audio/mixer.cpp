#include "runtime/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace rt {
namespace {

constexpr float kPcmScale = 1.0f / 32768;
// The limiter starts to bring peaks down above the knee, and never lets one past the ceiling.
constexpr float kKnee = 0.7f;
constexpr double kLimiterHoldMs = 25;      // longer than a period of the lowest key (15 ms)
constexpr double kLimiterReleaseMs = 150;  // how fast the gain comes back after a peak

// The hot loops are built for the baseline and for AVX2, picked when the program loads.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define TONVIKA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TONVIKA_VECTOR_CLONES
#define TONVIKA_VECTOR_CLONES
#endif

TONVIKA_VECTOR_CLONES void addScaled(float* __restrict bus, const std::int16_t* __restrict src,
                                     int frames, float gain) {
  for (int i = 0; i < frames; ++i) bus[i] += src[i] * gain;
}

// Voices by four and by two: the bus is read and written once for the group, and the group's
// frames are asked of the memory at once. Each frame adds the voices in their order, so the sum
// is the one that adding them one by one gives, to the bit.
TONVIKA_VECTOR_CLONES void addScaledFour(float* __restrict bus, const std::int16_t* __restrict a,
                                         const std::int16_t* __restrict b,
                                         const std::int16_t* __restrict c,
                                         const std::int16_t* __restrict d, int frames,
                                         const float* gains) {
  const float ga = gains[0], gb = gains[1], gc = gains[2], gd = gains[3];
  for (int i = 0; i < frames; ++i) {
    float sum = bus[i];
    sum += a[i] * ga;
    sum += b[i] * gb;
    sum += c[i] * gc;
    sum += d[i] * gd;
    bus[i] = sum;
  }
}

TONVIKA_VECTOR_CLONES void addScaledTwo(float* __restrict bus, const std::int16_t* __restrict a,
                                        const std::int16_t* __restrict b, int frames,
                                        const float* gains) {
  const float ga = gains[0], gb = gains[1];
  for (int i = 0; i < frames; ++i) {
    float sum = bus[i];
    sum += a[i] * ga;
    sum += b[i] * gb;
    bus[i] = sum;
  }
}

// The limiter's gain at an envelope: the output's peak is knee + over x room / (room + over),
// below the ceiling. Up to the knee `over` is zero and the quotient exactly one, so every
// frame takes the same path, whatever its envelope.
inline float limiterGain(float envelope) {
  constexpr float kRoom = Mixer::kCeiling - kKnee;
  const float above = std::max(envelope, kKnee);
  const float over = above - kKnee;
  return (kKnee * (kRoom + over) + over * kRoom) / ((kRoom + over) * above);
}

// Each frame's envelope makes way for its gain, which then applies to both sides.
TONVIKA_VECTOR_CLONES void applyLimiterGains(float* __restrict out, float* __restrict envelopes,
                                             int frames) {
  float* __restrict gains = envelopes;
  for (int i = 0; i < frames; ++i) gains[i] = limiterGain(envelopes[i]);
  for (int i = 0; i < frames; ++i) {
    out[2 * i] *= gains[i];
    out[2 * i + 1] *= gains[i];
  }
}

// A mono run into both sides of a stereo bus.
TONVIKA_VECTOR_CLONES void addScaledToBoth(float* __restrict bus,
                                           const std::int16_t* __restrict src, int frames,
                                           float gain) {
  for (int i = 0; i < frames; ++i) {
    const float f = src[i] * gain;
    bus[2 * i] += f;
    bus[2 * i + 1] += f;
  }
}

// Asks the memory for the frames a voice will read in the next buffer. Sixty voices read
// sixty separate places; without this each buffer waits for every one of them to arrive.
void prefetch(const std::int16_t* pcm, std::int64_t length, std::int64_t from, int frames) {
  constexpr int kFramesPerLine = 64 / sizeof(std::int16_t);
  const std::int64_t to = std::min<std::int64_t>(from + frames, length);
  for (std::int64_t i = from; i < to; i += kFramesPerLine) __builtin_prefetch(pcm + i);
}

}  // namespace

void Mixer::Ramp::jump(float to) {
  gain = target = to;
  step = 0;
  left = 0;
}

void Mixer::Ramp::to(float t, int frames) {
  target = t;
  left = frames;
  step = (t - gain) / static_cast<float>(frames);
}

float Mixer::Ramp::next() {
  if (left > 0) {
    gain += step;
    if (--left == 0) gain = target;
  }
  return gain;
}

Mixer::Mixer(int sampleRate)
    : rate_(sampleRate),
      rampFrames_(std::max(1, static_cast<int>(std::lround(kRampMs * sampleRate / 1000)))),
      limiterHold_(static_cast<int>(std::lround(kLimiterHoldMs * sampleRate / 1000))),
      limiterRelease_(static_cast<float>(std::exp(-1000.0 / (kLimiterReleaseMs * sampleRate)))) {}

// ---- commands ----------------------------------------------------------------------------

// Epochs only grow along the queue. A command sent after a stop-all that this thread has not
// seen yet brings that stop-all in first; one sent before a stop-all already done is undone.
void Mixer::takeCommands() {
  MixerCommand c;
  while (commands_.pop(c)) {
    catchUpWithStopAll(c.epoch);
    if (c.epoch == appliedEpoch_) {
      apply(c);
    } else {
      discard(c);
    }
  }
  catchUpWithStopAll(stopEpoch_.load(std::memory_order_acquire));
  takeLane();
}

// The lane's voices go by their tickets: the stop mark first, then the starts behind it.
void Mixer::takeLane() {
  const std::uint64_t stop = laneStop_.load(std::memory_order_acquire);
  if (stop > appliedLaneStop_) {
    for (int i = kVoices; i < kAllVoices; ++i) {
      if (voices_[i].sample && laneTickets_[i - kVoices] < stop) stopVoice(voices_[i], i);
    }
    appliedLaneStop_ = stop;
  }
  MixerCommand c;
  while (lane_.pop(c)) {
    if (c.ticket < appliedLaneStop_) {
      discard(c);
      continue;
    }
    startVoice(c);
    laneTickets_[c.slot - kVoices] = c.ticket;
  }
}

void Mixer::catchUpWithStopAll(std::uint32_t epoch) {
  if (epoch <= appliedEpoch_) return;
  stopEverything();
  appliedEpoch_ = epoch;
}

// A start that a stop-all overtook never sounds. What it would have replaced goes as the
// start would have made it go, so the event thread may free that data once it sees the slot
// finished.
void Mixer::discard(const MixerCommand& c) {
  if (c.type == MixerCommand::Type::StartVoice) {
    if (voices_[c.slot].sample) finishVoice(voices_[c.slot], c.slot, false);
    voiceStatus_[c.slot].finished.store(c.generation, std::memory_order_release);
  }
  if (c.type == MixerCommand::Type::StartChannel) {
    if (channels_[c.slot].stream) finishChannel(channels_[c.slot], c.slot, false);
    channelStatus_[c.slot].finished.store(c.generation, std::memory_order_release);
  }
}

void Mixer::apply(const MixerCommand& c) {
  switch (c.type) {
    case MixerCommand::Type::StartVoice: startVoice(c); break;
    case MixerCommand::Type::StartChannel: startChannel(c); break;
    case MixerCommand::Type::StopChannel: {
      Channel& ch = channels_[c.slot];
      if (ch.stream && ch.generation == c.generation) stopChannel(ch, c.slot);
      break;
    }
    case MixerCommand::Type::SetChannelVolume: {
      Channel& ch = channels_[c.slot];
      if (ch.stream && ch.generation == c.generation && !ch.stopping)
        ch.gain.to(c.volume, rampFrames_);
      break;
    }
  }
}

void Mixer::startVoice(const MixerCommand& c) {
  Voice& v = voices_[c.slot];
  if (v.sample) finishVoice(v, c.slot, false);  // the event thread took this slot over
  v.sample = c.sample;
  v.frames = c.sample->frames.data();
  v.length = static_cast<std::int64_t>(c.sample->frames.size());
  v.generation = c.generation;
  v.position = 0;
  v.gain.jump(c.volume);  // the note's own attack is its fade-in: sound from the first frame
  v.stopping = false;
  v.rendered = false;
  voiceStatus_[c.slot].progress.store(SlotStatus::pack(v.generation, 0), std::memory_order_relaxed);
}

void Mixer::startChannel(const MixerCommand& c) {
  Channel& ch = channels_[c.slot];
  if (ch.stream) finishChannel(ch, c.slot, false);
  ch.stream = c.stream;
  ch.generation = c.generation;
  ch.placed = false;
  ch.position = 0;
  ch.gain.jump(0);
  ch.gain.to(c.volume, rampFrames_);  // a start in the middle of a sound must not click
  ch.stopping = false;
  ch.rendered = false;
}

// The lane's voices stop by the lane's mark, which every stop-all sets too.
void Mixer::stopEverything() {
  for (int i = 0; i < kVoices; ++i) {
    if (voices_[i].sample) stopVoice(voices_[i], i);
  }
  for (int i = 0; i < kChannels; ++i) {
    if (channels_[i].stream) stopChannel(channels_[i], i);
  }
}

// A voice that has not sounded yet goes at once; one that sounds fades out over the ramp.
void Mixer::stopVoice(Voice& v, int slot) {
  if (!v.rendered) return finishVoice(v, slot, false);
  if (v.stopping) return;
  v.stopping = true;
  v.gain.to(0, rampFrames_);
}

void Mixer::stopChannel(Channel& ch, int slot) {
  if (!ch.rendered) return finishChannel(ch, slot, false);
  if (ch.stopping) return;
  ch.stopping = true;
  ch.gain.to(0, rampFrames_);
}

void Mixer::finishVoice(Voice& v, int slot, bool reachedEnd) {
  SlotStatus& s = voiceStatus_[slot];
  s.progress.store(SlotStatus::pack(v.generation, static_cast<std::uint32_t>(v.position)),
                   std::memory_order_relaxed);
  if (reachedEnd) s.reachedEnd.store(v.generation, std::memory_order_relaxed);
  s.finished.store(v.generation, std::memory_order_release);
  v.sample = nullptr;
}

void Mixer::finishChannel(Channel& ch, int slot, bool reachedEnd) {
  SlotStatus& s = channelStatus_[slot];
  if (ch.placed) {
    s.progress.store(SlotStatus::pack(ch.generation, static_cast<std::uint32_t>(ch.position)),
                     std::memory_order_relaxed);
  }
  if (reachedEnd) s.reachedEnd.store(ch.generation, std::memory_order_relaxed);
  s.finished.store(ch.generation, std::memory_order_release);
  ch.stream = nullptr;
}

// ---- rendering ---------------------------------------------------------------------------

void Mixer::render(float* out, int frames) {
  takeCommands();
  if (!anythingActive()) {
    std::fill(out, out + 2 * frames, 0.0f);
    envelope_ = 0;
    return;
  }
  for (int done = 0; done < frames; done += kChunk) {
    renderChunk(out + 2 * done, std::min(kChunk, frames - done));
  }
  publish();
}

bool Mixer::anythingActive() const {
  return std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.sample; }) ||
         std::any_of(channels_.begin(), channels_.end(), [](const Channel& c) { return c.stream; });
}

void Mixer::renderChunk(float* out, int frames) {
  std::fill(mono_.begin(), mono_.begin() + frames, 0.0f);
  std::fill(stereo_.begin(), stereo_.begin() + 2 * frames, 0.0f);
  mixVoices(frames);
  for (int i = 0; i < kChannels; ++i) {
    if (channels_[i].stream) mixChannel(channels_[i], i, frames);
  }
  limit(out, frames);
}

// The voices that play the whole chunk at a steady gain go in groups; a voice that fades or
// ends within the chunk goes alone, after the group before it, so every frame still adds the
// voices in the order of their slots.
void Mixer::mixVoices(int frames) {
  std::array<int, kGroup> group{};
  int grouped = 0;
  for (int slot = 0; slot < kAllVoices; ++slot) {
    Voice& v = voices_[slot];
    if (!v.sample) continue;
    if (v.gain.left == 0 && !v.stopping && v.length - v.position >= frames) {
      group[grouped++] = slot;
      if (grouped < kGroup) continue;
      mixGroup(group.data(), grouped, frames);
    } else {
      mixGroup(group.data(), grouped, frames);
      mixVoice(v, slot, frames);
    }
    grouped = 0;
  }
  mixGroup(group.data(), grouped, frames);
}

// Voices of `slots` that play `frames` frames at their steady gains.
void Mixer::mixGroup(const int* slots, int count, int frames) {
  if (count == 0) return;
  std::array<const std::int16_t*, kGroup> src{};
  std::array<float, kGroup> gains{};
  for (int i = 0; i < count; ++i) {
    const Voice& v = voices_[slots[i]];
    src[i] = v.frames + v.position;
    gains[i] = v.gain.gain * SamplePcm::kScale;
  }
  float* bus = mono_.data();
  int i = 0;
  for (; i + 4 <= count; i += 4)
    addScaledFour(bus, src[i], src[i + 1], src[i + 2], src[i + 3], frames, &gains[i]);
  for (; i + 2 <= count; i += 2) addScaledTwo(bus, src[i], src[i + 1], frames, &gains[i]);
  if (i < count) addScaled(bus, src[i], frames, gains[i]);
  // only now, with their frames read, may the voices report that they are over
  for (int k = 0; k < count; ++k) advanceVoice(voices_[slots[k]], slots[k], frames);
}

void Mixer::mixVoice(Voice& v, int slot, int frames) {
  const std::int64_t left = v.length - v.position;
  int n = static_cast<int>(std::min<std::int64_t>(frames, std::max<std::int64_t>(left, 0)));
  if (v.stopping) n = std::min(n, v.gain.left);
  const std::int16_t* __restrict src = v.frames + v.position;
  float* __restrict bus = mono_.data();
  int i = 0;
  for (; i < n && v.gain.left > 0; ++i) bus[i] += src[i] * (v.gain.next() * SamplePcm::kScale);
  addScaled(bus + i, src + i, n - i, v.gain.gain * SamplePcm::kScale);
  advanceVoice(v, slot, n);
}

void Mixer::advanceVoice(Voice& v, int slot, int played) {
  v.position += played;
  v.rendered = true;
  prefetch(v.frames, v.length, v.position, played);
  if (v.stopping && v.gain.left == 0) {
    finishVoice(v, slot, false);
  } else if (v.position >= v.length) {
    finishVoice(v, slot, true);
  }
}

// A channel's window is at the mixer's rate (the event thread converts it): its frames are
// played one for one.
void Mixer::mixChannel(Channel& ch, int slot, int frames) {
  ChannelPcm& pcm = *ch.stream;
  const ChannelPcm::Available available = pcm.available();
  if (!ch.placed) {
    // nothing decoded yet: wait in silence, unless nothing ever will be
    if (available.frames == 0) {
      if (available.final || ch.stopping) finishChannel(ch, slot, available.final);
      return;
    }
    ch.placed = true;
  }
  const bool stereo = pcm.channels() > 1;
  const int wanted = ch.stopping ? std::min(frames, ch.gain.left) : frames;
  const int n = static_cast<int>(std::min<std::int64_t>(wanted, available.frames - ch.position));
  float* out = stereo_.data();
  int i = 0;
  for (; i < n && ch.gain.left > 0; ++i) {
    const std::int16_t* f = pcm.frame(ch.position + i);
    const float gain = ch.gain.next() * kPcmScale;
    out[2 * i] += f[0] * gain;
    out[2 * i + 1] += f[stereo ? 1 : 0] * gain;
  }
  const float gain = ch.gain.gain * kPcmScale;
  while (i < n) {  // the window's frames lie in one piece up to where its ring turns
    const std::int64_t at = ch.position + i;
    const int run = static_cast<int>(std::min<std::int64_t>(n - i, pcm.framesInOnePiece(at)));
    if (stereo) {
      addScaled(out + 2 * i, pcm.frame(at), 2 * run, gain);
    } else {
      addScaledToBoth(out + 2 * i, pcm.frame(at), run, gain);
    }
    i += run;
  }
  ch.position += n;
  pcm.release(ch.position);
  if (n > 0) ch.rendered = true;
  const bool waiting = n < wanted;
  if (ch.stopping && (ch.gain.left == 0 || waiting)) {
    finishChannel(ch, slot, false);
  } else if (available.final && ch.position >= available.frames) {
    finishChannel(ch, slot, true);
  }
}

// A peak limiter with a soft knee: the envelope follows every peak at once and lets go after
// a hold and a release, and the gain maps the envelope onto a curve that bends smoothly from
// the knee towards the ceiling. Output peaks never pass the ceiling.
//
// It goes over the chunk three times, so that the sums and the gains run many frames at once
// and only the envelope goes frame by frame; no gain is applied to a chunk that stayed below
// the knee.
void Mixer::limit(float* out, int frames) {
  float* __restrict peaks = mono_.data();  // the voices' bus, once summed, holds the peaks
  const float* __restrict stereo = stereo_.data();
  for (int i = 0; i < frames; ++i) {
    const float l = peaks[i] + stereo[2 * i];
    const float r = peaks[i] + stereo[2 * i + 1];
    out[2 * i] = l;
    out[2 * i + 1] = r;
    peaks[i] = std::max(std::fabs(l), std::fabs(r));
  }
  float* __restrict envelopes = peaks;  // each frame's peak, once read, makes way for its envelope
  // The state in locals: the stores into the envelopes could otherwise be the members' own
  // memory for all the compiler knows, and it would write them back at every frame.
  const int hold = limiterHold_;
  const float release = limiterRelease_;
  float envelope = envelope_;
  int holdLeft = holdLeft_;
  float loudest = 0;
  for (int i = 0; i < frames; ++i) {
    const float peak = peaks[i];
    if (peak >= envelope) {
      envelope = peak;
      holdLeft = hold;
    } else if (holdLeft > 0) {
      --holdLeft;
    } else {
      envelope = std::max(peak, envelope * release);  // never below this frame's peak
    }
    loudest = std::max(loudest, envelope);
    envelopes[i] = envelope;
  }
  envelope_ = envelope;
  holdLeft_ = holdLeft;
  if (loudest > kKnee) applyLimiterGains(out, envelopes, frames);
}

void Mixer::publish() {
  for (int i = 0; i < kAllVoices; ++i) {
    const Voice& v = voices_[i];
    if (!v.sample) continue;
    voiceStatus_[i].progress.store(
        SlotStatus::pack(v.generation, static_cast<std::uint32_t>(v.position)),
        std::memory_order_relaxed);
  }
  for (int i = 0; i < kChannels; ++i) {
    const Channel& ch = channels_[i];
    if (!ch.stream || !ch.placed) continue;
    channelStatus_[i].progress.store(
        SlotStatus::pack(ch.generation, static_cast<std::uint32_t>(ch.position)),
        std::memory_order_relaxed);
  }
}

}  // namespace rt
