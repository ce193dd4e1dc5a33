// runtime/sdl/sdl_audio_device: the desktop's audio on SDL's dummy driver.
// No sound card needed: the mixer runs on SDL's audio thread, and the engine starts and ends
// cleanly around it. Without a sound card the search for one says one line and nothing else.
#include "runtime/sdl/sdl_audio_device.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/audio_support.h"

namespace {

template <typename Condition>
bool waitFor(Condition condition) {  // bounded, generous for a loaded machine
  for (int i = 0; i < 1000 && !condition(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return condition();
}

TEST(SdlAudio, PlaysOnTheAudioThreadAndStops) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto audio = rt::sdl::makeDesktopAudio();
  EXPECT_EQ(audio->device().sampleRate(), 48000);
  EXPECT_GT(audio->device().bufferFrames(), 0);
  EXPECT_LE(audio->device().bufferFrames(), 4096);

  audio->playSample(audio->loadSample("C3", audio_test::pianoSample("C3")));
  ASSERT_TRUE(waitFor([&] {
    const auto voices = audio->sounding().voices;
    return !voices.empty() && voices[0].positionMs > 50;
  }));
  auto stream = audio->openStream();
  stream->feed(audio_test::readFile(audio_test::fixture("two_tones.mp3")));
  stream->finishFeeding();
  audio->pump();
  const int ch = stream->play(0, 1);
  ASSERT_TRUE(waitFor([&] {
    audio->pump();
    return stream->channelPositionMs(ch) > 50;
  }));
  audio->stopAll();
  EXPECT_TRUE(audio->sounding().voices.empty());
  EXPECT_TRUE(audio->sounding().channels.empty());
  EXPECT_TRUE(waitFor([&] {  // the channel comes to rest where it was stopped
    const double before = stream->channelPositionMs(ch);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return stream->channelPositionMs(ch) == before;
  }));
  EXPECT_FALSE(stream->channelEnded(ch));
}

TEST(SdlAudio, WithoutASoundCardTheSearchSaysOneLineOfItsOwn) {
  if (std::filesystem::exists("/dev/snd")) GTEST_SKIP() << "this machine has a sound card";
  unsetenv("SDL_AUDIODRIVER");
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  testing::internal::CaptureStderr();
  {
    rt::sdl::SdlAudioDevice device;
    EXPECT_TRUE(device.silent());
  }
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(said.rfind("tonvika: no audio output", 0), 0u) << said;
}

}  // namespace
