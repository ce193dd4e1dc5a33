// runtime/audio/mixer, runtime/audio/mixer_control: the mixer and the command path to it.
// The limiter, and commands held back while the device does not pull.
#include "runtime/audio/mixer.h"

#include <cmath>
#include <cstdint>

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

}  // namespace
