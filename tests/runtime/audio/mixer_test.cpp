// runtime/audio/mixer, runtime/audio/mixer_control: the mixer and the command path to it.
// The limiter, voices and channels frame for frame, commands held back while the device does
// not pull, and the lane's voices, which other threads start and stop-alls stop by their tickets.
#include "runtime/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/audio/mixer_control.h"
#include "runtime/headless/virtual_audio_device.h"

#include "tests/support/audio_support.h"

namespace {

using audio_test::peak;

constexpr int kRate = 48000;

rt::SamplePcm sine(double frequency, float amplitude, int frames) {
  std::vector<float> tone;
  for (int i = 0; i < frames; ++i)
    tone.push_back(amplitude * static_cast<float>(std::sin(2 * M_PI * frequency * i / kRate)));
  return rt::SamplePcm::fromFloat(tone);
}

std::vector<float> render(rt::Mixer& mixer, int frames) {
  std::vector<float> out(2 * static_cast<std::size_t>(frames));
  mixer.render(out.data(), frames);
  return out;
}

TEST(Limiter, QuietSoundPassesUntouched) {
  rt::Mixer mixer(kRate);
  rt::MixerControl control(mixer);
  const rt::SamplePcm tone = sine(440, 0.5f, kRate);
  control.startVoice(0, tone, 1);
  const std::vector<float> out = render(mixer, 4800);
  for (int i = 0; i < 4800; ++i) ASSERT_EQ(out[2 * i], tone.frames[i] * rt::SamplePcm::kScale);
}

TEST(Limiter, LoudChordStaysBelowTheCeilingAndLetsGoAfterwards) {
  rt::Mixer mixer(kRate);
  rt::MixerControl control(mixer);
  const rt::SamplePcm loud[] = {sine(261.6, 0.8f, kRate / 2), sine(329.6, 0.8f, kRate / 2),
                                sine(392.0, 0.8f, kRate / 2)};
  for (const auto& voice : loud) control.startVoice(0, voice, 1);
  const std::vector<float> chord = render(mixer, kRate / 2);
  EXPECT_LE(peak(chord), rt::Mixer::kCeiling);
  EXPECT_GT(peak(chord), 0.8f);
  // No hard edges: from one frame to the next the output moves no more than the sum of the
  // three tones could (3 x 0.8 x 2 pi f / rate, about 0.1).
  float largestStep = 0;
  for (std::size_t i = 2; i < chord.size(); i += 2)
    largestStep = std::max(largestStep, std::fabs(chord[i] - chord[i - 2]));
  EXPECT_LT(largestStep, 0.12f);

  const rt::SamplePcm quiet = sine(440, 0.3f, kRate);
  control.update();
  control.startVoice(0, quiet, 1);
  const std::vector<float> after = render(mixer, kRate);
  EXPECT_NEAR(peak(after, kRate / 2), 0.3f, 0.001f);  // the gain is back to one
}

TEST(Limiter, LoudTriadAndExerciseAudioNeverClip) {
  auto audio = rt::headless::makeVirtualAudio();
  auto& engine = *audio.engine;
  for (const char* key : {"B4", "D5S", "F5S"}) {  // the loudest region of the keyboard
    engine.playSample(engine.loadSample(key, audio_test::pianoSample(key)), 1);
  }
  auto stream = engine.openStream();
  stream->feed(audio_test::readFile(audio_test::fixture("two_tones.mp3")));
  stream->finishFeeding();
  for (int i = 0; i < 20; ++i) engine.pump();
  stream->play(2000, 1);  // the 0.6 part
  const std::vector<float> out = audio.device->pullBuffers(200);
  EXPECT_LE(peak(out), rt::Mixer::kCeiling);
  EXPECT_GT(peak(out), rt::Mixer::kCeiling * 0.8f);
}

// Voices of lengths that end anywhere in a buffer, below the knee: each frame is their sum.
TEST(Voices, SumFrameForFrameAndEndOnTheirLastFrame) {
  rt::Mixer mixer(kRate);
  rt::MixerControl control(mixer);
  const rt::SamplePcm voices[] = {sine(261.6, 0.15f, 1000), sine(329.6, 0.15f, 777),
                                  sine(392.0, 0.15f, 1237), sine(523.3, 0.15f, 5)};
  for (const auto& v : voices) control.startVoice(0, v, 0.8);
  const std::vector<float> out = render(mixer, 1500);
  for (int i = 0; i < 1500; ++i) {
    float sum = 0;
    for (const auto& v : voices) {
      if (i < static_cast<int>(v.frames.size()))
        sum += v.frames[i] * (0.8f * rt::SamplePcm::kScale);
    }
    ASSERT_NEAR(out[2 * i], sum, 1e-6f) << "frame " << i;
    ASSERT_EQ(out[2 * i + 1], out[2 * i]) << "frame " << i;
  }
  control.update();
  EXPECT_TRUE(control.soundingVoices().empty());
}

// Voices of every length, start and gain, in slots with gaps between them and on the lane:
// each frame is their sum in the order of their slots, to the bit, however the mixer goes
// through them, and each voice ends on its last frame.
TEST(Voices, SumToTheBitInTheOrderOfTheirSlots) {
  constexpr int kBuffer = 256;
  constexpr int kBuffers = 12;
  struct Voice {
    int slot;  // from Mixer::kVoices on: a lane slot
    int frames;
    float volume;
    int startBuffer;
  };
  struct Case {
    const char* name;
    std::vector<Voice> voices;
  };
  std::vector<Voice> sideBySide;
  for (int slot = 0; slot < 14; ++slot) sideBySide.push_back({slot, 3000, 1 - slot * 0.05f, 0});
  const Case cases[] = {
      {"fourteen voices side by side", sideBySide},
      {"voices that end inside a buffer, at its end and later",
       {{0, 3000, 0.9f, 0},
        {1, 300, 0.5f, 0},
        {2, 512, 0.7f, 0},
        {3, 5, 1, 0},
        {4, 3000, 0.6f, 0},
        {5, 1000, 0.8f, 0},
        {6, 777, 0.9f, 0},
        {7, 3000, 0.4f, 0},
        {8, 256, 1, 0},
        {9, 2900, 0.3f, 0}}},
      {"voices that start later, in slots far apart",
       {{3, 3000, 0.8f, 0},
        {17, 2000, 0.5f, 1},
        {18, 2500, 0.9f, 1},
        {40, 100, 1, 2},
        {41, 2000, 0.7f, 2},
        {90, 2300, 0.6f, 2},
        {91, 1900, 1, 3},
        {127, 1800, 0.8f, 3},
        {rt::Mixer::kVoices + 2, 1500, 1, 3},
        {rt::Mixer::kAllVoices - 1, 2200, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<rt::SamplePcm> pcm;  // below the knee together, so the sum comes out as it is
    for (std::size_t i = 0; i < c.voices.size(); ++i)
      pcm.push_back(sine(200 + 70.0 * i, 0.045f, c.voices[i].frames));
    rt::Mixer mixer(kRate);
    std::vector<float> out;
    for (int b = 0; b < kBuffers; ++b) {
      for (std::size_t i = 0; i < c.voices.size(); ++i) {
        const Voice& v = c.voices[i];
        if (v.startBuffer != b) continue;
        rt::MixerCommand start;
        start.slot = v.slot;
        start.generation = 1;
        start.volume = v.volume;
        start.sample = &pcm[i];
        if (v.slot < rt::Mixer::kVoices) {
          ASSERT_TRUE(mixer.send(start));
        } else {
          start.ticket = mixer.stampLane();
          ASSERT_TRUE(mixer.sendOnLane(start));
        }
      }
      const std::vector<float> buffer = render(mixer, kBuffer);
      out.insert(out.end(), buffer.begin(), buffer.end());
    }
    std::vector<std::size_t> bySlot(c.voices.size());
    for (std::size_t i = 0; i < bySlot.size(); ++i) bySlot[i] = i;
    std::sort(bySlot.begin(), bySlot.end(),
              [&](std::size_t a, std::size_t b) { return c.voices[a].slot < c.voices[b].slot; });
    for (int t = 0; t < kBuffers * kBuffer; ++t) {
      float sum = 0;
      for (const std::size_t i : bySlot) {
        const int at = t - c.voices[i].startBuffer * kBuffer;
        if (at >= 0 && at < c.voices[i].frames)
          sum += pcm[i].frames[at] * (c.voices[i].volume * rt::SamplePcm::kScale);
      }
      ASSERT_EQ(out[2 * t], sum) << "frame " << t;
      ASSERT_EQ(out[2 * t + 1], sum) << "frame " << t;
    }
    for (const Voice& v : c.voices) {
      const rt::SlotStatus& status = mixer.voiceStatus(v.slot);
      EXPECT_EQ(status.reachedEnd.load(), 1u) << "slot " << v.slot;
      EXPECT_EQ(status.finished.load(), 1u) << "slot " << v.slot;
      EXPECT_EQ(status.progress.load(), rt::SlotStatus::pack(1, v.frames)) << "slot " << v.slot;
    }
  }
}

// A stop-all fades out the voices it finds while voices started after it play on at once:
// the sum is that of the fading voices alone, then each new voice in the order of its slot.
TEST(Voices, FadingVoicesAndNewOnesSumToTheBit) {
  constexpr int kBuffer = 256;
  std::vector<rt::SamplePcm> old, fresh;
  for (int i = 0; i < 5; ++i) old.push_back(sine(250 + 40.0 * i, 0.045f, kRate));
  for (int i = 0; i < 9; ++i) fresh.push_back(sine(500 + 30.0 * i, 0.045f, 1000 + 100 * i));
  const auto play = [&](bool withFresh) {
    rt::Mixer mixer(kRate);
    rt::MixerControl control(mixer);
    for (const auto& v : old) control.startVoice(0, v, 0.9);
    std::vector<float> out = render(mixer, 100);  // the fade starts in the middle of a buffer
    control.stopAll();
    if (withFresh) {
      for (const auto& v : fresh) control.startVoice(1, v, 0.7);  // in the slots after the old
    }
    for (int b = 0; b < 6; ++b) {
      const std::vector<float> buffer = render(mixer, kBuffer);
      out.insert(out.end(), buffer.begin(), buffer.end());
    }
    return out;
  };
  const std::vector<float> fading = play(false);
  const std::vector<float> both = play(true);
  ASSERT_GT(peak(fading, 100, 101), 0.0f);
  ASSERT_EQ(peak(fading, 100 + 2 * kBuffer), 0.0f);  // faded out within the first buffer or two
  for (int t = 0; t < static_cast<int>(both.size() / 2); ++t) {
    float sum = fading[2 * t];
    for (const auto& v : fresh) {
      const int at = t - 100;
      if (at >= 0 && at < static_cast<int>(v.frames.size()))
        sum += v.frames[at] * (0.7f * rt::SamplePcm::kScale);
    }
    ASSERT_EQ(both[2 * t], sum) << "frame " << t;
    ASSERT_EQ(both[2 * t + 1], sum) << "frame " << t;
  }
}

// The window of a channel is a ring: its frames come out one for one, left and right apart
// (a mono channel on both sides), through every turn of the ring, in buffers that split
// anywhere.
TEST(Channels, PlayTheirFramesOneForOneThroughTheWindowsTurns) {
  constexpr int kBuffer = 300;  // 65,536 is no multiple of it
  constexpr std::int64_t kFrames = 3 * rt::ChannelPcm::kWindowFrames / 2;
  const auto source = [](std::int64_t i, int side) {
    return static_cast<std::int16_t>((i * 37 + side * 5000) % 20000 - 10000);
  };
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    rt::Mixer mixer(kRate);
    rt::MixerControl control(mixer);
    auto stream = std::make_shared<rt::ChannelPcm>();
    stream->setFormat(kRate, channels);
    std::int64_t written = 0;
    const auto fill = [&] {
      std::vector<std::int16_t> pcm;
      const std::int64_t to = std::min(kFrames, written + stream->room());
      for (; written < to; ++written) {
        for (int side = 0; side < channels; ++side) pcm.push_back(source(written, side));
      }
      stream->append(pcm.data(), static_cast<std::int64_t>(pcm.size()) / channels);
    };
    fill();
    control.startChannel(stream, 0, 1);
    const int rampFrames = static_cast<int>(rt::Mixer::kRampMs * kRate / 1000);
    for (std::int64_t played = 0; played + kBuffer <= kFrames; played += kBuffer) {
      const std::vector<float> out = render(mixer, kBuffer);
      for (int i = 0; i < kBuffer; ++i) {
        const std::int64_t at = played + i;
        if (at < rampFrames) continue;  // the start's fade-in
        ASSERT_EQ(out[2 * i], source(at, 0) / 32768.0f) << "frame " << at;
        ASSERT_EQ(out[2 * i + 1], source(at, channels - 1) / 32768.0f) << "frame " << at;
      }
      fill();
    }
  }
}

// Buffers of any size give the same sound: the limiter carries its envelope, its hold and its
// gain from one buffer to the next, and the voices and channels their places and fades.
TEST(Limiter, TheSameSoundWhateverTheBufferSize) {
  constexpr int kFrames = kRate / 2;
  const rt::SamplePcm loud[] = {sine(261.6, 0.6f, kFrames), sine(329.6, 0.6f, kFrames / 3),
                                sine(392.0, 0.6f, kFrames / 5)};
  std::vector<std::int16_t> pcm;
  for (int i = 0; i < kFrames; ++i) {
    pcm.push_back(loud[0].frames[i]);
    pcm.push_back(static_cast<std::int16_t>(-loud[0].frames[i] / 2));
  }
  const auto play = [&](int buffer) {
    rt::Mixer mixer(kRate);
    rt::MixerControl control(mixer);
    for (const auto& voice : loud) control.startVoice(0, voice, 1);
    auto stream = std::make_shared<rt::ChannelPcm>();
    stream->setFormat(kRate, 2);
    stream->append(pcm.data(), kFrames);
    stream->finish();
    control.startChannel(stream, 0, 0.7);
    std::vector<float> out;
    for (int done = 0; done < kFrames; done += buffer) {
      const std::vector<float> b = render(mixer, std::min(buffer, kFrames - done));
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  };
  const std::vector<float> whole = play(kFrames);
  ASSERT_GT(peak(whole), 0.8f);  // the limiter is at work
  ASSERT_LE(peak(whole), rt::Mixer::kCeiling);
  for (const int buffer : {1, 7, 256, 513, 4096}) {
    SCOPED_TRACE(buffer);
    const std::vector<float> out = play(buffer);
    ASSERT_EQ(out.size(), whole.size());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], whole[i]) << "sample " << i;
  }
}

TEST(Commands, HeldBackWhileTheDeviceDoesNotPullAndSentInOrderLater) {
  rt::Mixer mixer(kRate);
  rt::MixerControl control(mixer);
  const rt::SamplePcm tone = sine(440, 0.001f, kRate);
  const int starts = static_cast<int>(rt::Mixer::kQueueSize) + 1000;
  for (int i = 0; i < starts; ++i) control.startVoice(i, tone, 1);
  for (int round = 0; round < 3; ++round) {  // the queue takes a part at each buffer
    render(mixer, 256);
    control.update();
  }
  const auto voices = control.soundingVoices();
  ASSERT_EQ(voices.size(), static_cast<std::size_t>(rt::Mixer::kVoices));
  for (const auto& v : voices) EXPECT_GE(v.tag, starts - rt::Mixer::kVoices);  // the latest ones
}

TEST(Commands, StopAllDropsWhatIsHeldBack) {
  rt::Mixer mixer(kRate);
  rt::MixerControl control(mixer);
  const rt::SamplePcm tone = sine(440, 0.5f, kRate);
  for (std::size_t i = 0; i < rt::Mixer::kQueueSize + 10; ++i) control.startVoice(0, tone, 1);
  auto stream = std::make_shared<rt::ChannelPcm>();
  const int ch = control.startChannel(stream, 0, 1);  // held back too
  control.stopAll();
  EXPECT_TRUE(control.soundingVoices().empty());
  EXPECT_TRUE(control.soundingChannels().empty());
  EXPECT_EQ(stream.use_count(), 1);  // its start never reached the mixer: let go at once
  EXPECT_EQ(peak(render(mixer, 256)), 0.0f);
  control.update();
  EXPECT_EQ(peak(render(mixer, 256)), 0.0f);
  EXPECT_FALSE(control.channelEnded(ch));
}

TEST(Commands, StreamDataIsKeptUntilTheMixerLetsGo) {
  rt::Mixer mixer(kRate);
  rt::MixerControl control(mixer);
  auto stream = std::make_shared<rt::ChannelPcm>();
  stream->setFormat(kRate, 1);
  const std::vector<std::int16_t> pcm(kRate, 1000);
  stream->append(pcm.data(), kRate);
  const int ch = control.startChannel(stream, 0, 1);
  render(mixer, 256);
  control.stopChannel(ch);
  control.update();
  EXPECT_EQ(stream.use_count(), 2);  // the mixer is still fading it out
  render(mixer, 256);
  control.update();
  EXPECT_EQ(stream.use_count(), 1);
}

// A start pushed on the lane, as the note lane pushes it, into lane slot `index`.
void startOnLane(rt::Mixer& mixer, int index, std::uint32_t generation, std::uint64_t ticket,
                 const rt::SamplePcm& pcm) {
  rt::MixerCommand c;
  c.type = rt::MixerCommand::Type::StartVoice;
  c.slot = rt::Mixer::kVoices + index;
  c.generation = generation;
  c.ticket = ticket;
  c.sample = &pcm;
  ASSERT_TRUE(mixer.sendOnLane(c));
}

TEST(Lane, AStartSoundsAtTheNextBufferBesideTheEventThreadsVoices) {
  rt::Mixer mixer(kRate);
  rt::MixerControl control(mixer);
  const rt::SamplePcm tone = sine(440, 0.25f, kRate);
  control.startVoice(7, tone, 1);
  startOnLane(mixer, 0, 1, mixer.stampLane(), tone);
  const std::vector<float> out = render(mixer, 256);
  EXPECT_NEAR(out[2 * 100], 2 * tone.frames[100] * rt::SamplePcm::kScale, 1e-6);  // both
  control.adoptLaneVoice(rt::Mixer::kVoices, 1, 9, 1);
  std::vector<int> tags;
  for (const auto& v : control.soundingVoices()) tags.push_back(v.tag);
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, (std::vector<int>{7, 9}));
}

// A stop-all made for an event leaves the lane's later notes sounding: a note-off then the
// next note-on, played legato, where the note-off's stop-all is made after the note-on was
// already started.
TEST(Lane, AStopAllStopsTheLanesVoicesOlderThanItsTicketOnly) {
  rt::Mixer mixer(kRate);
  rt::MixerControl control(mixer);
  const rt::SamplePcm tone = sine(440, 0.25f, kRate);
  const std::uint64_t before = mixer.stampLane();
  startOnLane(mixer, 0, 1, before, tone);
  render(mixer, 256);
  const std::uint64_t noteOff = mixer.stampLane();
  const std::uint64_t after = mixer.stampLane();
  startOnLane(mixer, 1, 1, after, tone);
  control.adoptLaneVoice(rt::Mixer::kVoices, 1, 1, before);
  control.adoptLaneVoice(rt::Mixer::kVoices + 1, 1, 2, after);
  control.stopAllBefore(noteOff);
  ASSERT_EQ(control.soundingVoices().size(), 1u);
  EXPECT_EQ(control.soundingVoices()[0].tag, 2);
  render(mixer, 480);  // the older one's fade
  const std::vector<float> out = render(mixer, 256);
  EXPECT_NEAR(out[2 * 100], tone.frames[480 + 100] * rt::SamplePcm::kScale, 1e-6);  // one tone
  EXPECT_EQ(mixer.voiceStatus(rt::Mixer::kVoices).finished.load(), 1u);
  EXPECT_EQ(mixer.voiceStatus(rt::Mixer::kVoices + 1).finished.load(), 0u);

  control.stopAll();  // a plain stop-all: every lane voice started so far
  EXPECT_TRUE(control.soundingVoices().empty());
  render(mixer, 480);
  EXPECT_EQ(peak(render(mixer, 256)), 0.0f);
}

// A start still in the lane's queue when a stop-all newer than it comes never sounds, and
// its slot is reported free; one adopted after that stop-all is not listed.
TEST(Lane, AStartOlderThanAStopAllNeverSoundsAndFreesItsSlot) {
  rt::Mixer mixer(kRate);
  rt::MixerControl control(mixer);
  const rt::SamplePcm tone = sine(440, 0.25f, kRate);
  startOnLane(mixer, 3, 5, mixer.stampLane(), tone);
  control.stopAll();
  EXPECT_EQ(peak(render(mixer, 256)), 0.0f);
  EXPECT_EQ(mixer.voiceStatus(rt::Mixer::kVoices + 3).finished.load(), 5u);
  control.adoptLaneVoice(rt::Mixer::kVoices + 3, 5, 1, 1);
  EXPECT_TRUE(control.soundingVoices().empty());
  startOnLane(mixer, 3, 6, mixer.stampLane(), tone);  // a note after the stop-all
  EXPECT_GT(peak(render(mixer, 256)), 0.2f);
}

TEST(Lane, TheEventThreadsVoicesNeverTakeALaneSlot) {
  rt::Mixer mixer(kRate);
  rt::MixerControl control(mixer);
  const rt::SamplePcm tone = sine(440, 0.25f, kRate);
  for (int i = 0; i < 3 * rt::Mixer::kVoices; ++i) control.startVoice(i, tone, 1);
  render(mixer, 256);
  for (int i = rt::Mixer::kVoices; i < rt::Mixer::kAllVoices; ++i)
    EXPECT_EQ(mixer.voiceStatus(i).progress.load(), 0u) << i;
}

}  // namespace
