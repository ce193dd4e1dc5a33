// runtime/sdl/sdl_audio_input: the desktop's microphone on SDL's capture device.
// These machines have no sound card: SDL's disk driver stands in for one (it captures from a
// raw file on SDL's capture thread, at the device's pace), and without a card the microphone
// is unavailable with one line of its own.
#include "runtime/sdl/sdl_audio_input.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/sdl/sdl_audio_device.h"

#include "tests/support/data_dir.h"

namespace {

using rt::AudioInput;

TEST(SdlAudioInput, CapturesOnSdlsThreadAndHandsTheFramesOverInOrder) {
  tonvika::testing::DataDir dir;
  const std::string raw = (dir.path() / "sung.raw").string();
  // One second of a 220 Hz sine at 48 kHz, written as bare floats without a header. The test
  // compares only the first 12000 frames, a quarter of a second, so the file cannot run out under
  // it.
  std::vector<float> sung(48000);
  for (std::size_t i = 0; i < sung.size(); ++i)
    sung[i] = static_cast<float>(std::sin(2 * M_PI * 220 * static_cast<double>(i) / 48000));
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // driver opens the file.
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(sung.data()),
             static_cast<std::streamsize>(sung.size() * sizeof(float)));
  // These must be set before the output device below is made. What is played goes to /dev/null;
  // what is captured comes from the raw file.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  setenv("SDL_DISKAUDIOFILEIN", raw.c_str(), 1);

  rt::sdl::SdlAudioDevice output;
  rt::sdl::SdlAudioInput mic(output);
  ASSERT_TRUE(mic.open());
  EXPECT_EQ(mic.status(), AudioInput::Status::Open);
  EXPECT_EQ(mic.sampleRate(), 48000);
  std::vector<float> frames;
  const auto started = std::chrono::steady_clock::now();
  // The vector is not cleared between reads, so read() has to append. The ten seconds keep a
  // silent device from hanging the test.
  while (frames.size() < 12000 &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    mic.read(frames);
  }
  ASSERT_GE(frames.size(), 12000u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5))
      << "frames come at the device's pace, not all at once at the end";
  // A dropped, repeated or swapped block would shift the sine and fail at the first wrong frame.
  for (std::size_t i = 0; i < 12000; ++i) ASSERT_FLOAT_EQ(frames[i], sung[i]) << i;
  EXPECT_EQ(mic.status(), AudioInput::Status::Open);

  mic.close();
  EXPECT_EQ(mic.status(), AudioInput::Status::Closed);
  frames.clear();
  mic.read(frames);
  EXPECT_TRUE(frames.empty());
  ASSERT_TRUE(mic.open()) << "it opens again";
  mic.close();
}

TEST(SdlAudioInput, WithoutASoundCardItIsUnavailableAndSaysSoOnce) {
  if (std::filesystem::exists("/dev/snd")) GTEST_SKIP() << "this machine has a sound card";
  // An earlier test in the same process may have left the disk driver chosen.
  unsetenv("SDL_AUDIODRIVER");
  rt::sdl::SdlAudioDevice output;
  ASSERT_TRUE(output.silent());
  rt::sdl::SdlAudioInput mic(output);
  // Capture starts after the output device is made, so its own message stays out of the exact
  // comparison below.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(mic.open());
  EXPECT_EQ(mic.status(), AudioInput::Status::Unavailable);
  // The second attempt fails as well but adds no line to what was captured.
  EXPECT_FALSE(mic.open());
  std::vector<float> frames;
  mic.read(frames);
  EXPECT_TRUE(frames.empty());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "tonvika: no microphone (no sound card)\n");
}

}  // namespace
