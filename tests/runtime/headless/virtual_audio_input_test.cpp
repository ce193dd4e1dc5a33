// runtime/headless/virtual_audio_input: the microphone of tests and scripted runs.
// It captures what is sung in whole device blocks as the clock moves, only while open, at its
// own rate, and it can go away.
#include "runtime/headless/virtual_audio_input.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/headless/virtual_clock.h"

namespace {

using rt::AudioInput;
using rt::headless::VirtualAudioInput;
using rt::headless::VirtualClock;

constexpr int kBlock = VirtualAudioInput::kBlockFrames;

// Values rise from 1 / frames to 1, so a value read back tells which frame of the song it was.
// None is 0, which keeps the song apart from silence.
rt::MonoSound ramp(int rate, int frames) {
  rt::MonoSound s{rate, {}};
  for (int i = 0; i < frames; ++i) s.frames.push_back(static_cast<float>(i + 1) / frames);
  return s;
}

// Upward zero crossings per second: the frequency of a sine.
double crossingsPerSecond(const std::vector<float>& frames, int rate) {
  // A sine crosses upward once per period, so the count divided by the length in seconds is its
  // frequency: 220 crossings in 24000 frames at 48000 Hz give 440.
  int crossings = 0;
  for (std::size_t i = 1; i < frames.size(); ++i) crossings += frames[i - 1] < 0 && frames[i] >= 0;
  return crossings * static_cast<double>(rate) / static_cast<double>(frames.size());
}

TEST(VirtualAudioInput, CapturesWholeBlocksOfTheSongAsTheClockMoves) {
  VirtualClock clock;
  VirtualAudioInput mic(clock);
  EXPECT_EQ(mic.status(), AudioInput::Status::Closed);
  mic.sing(ramp(48000, 48000));
  // The song runs on with the clock while the microphone is closed. After 100 ms, 4800 frames have
  // gone by, so the first one heard is number 4801, with the value 4801 / 48000.
  clock.advance(100);  // sung before the microphone was opened: not heard
  ASSERT_TRUE(mic.open());
  EXPECT_EQ(mic.status(), AudioInput::Status::Open);
  std::vector<float> frames;
  // 0.01 ms is about half a frame at 48000 Hz, so the block is just short of whole.
  clock.advance(kBlock * 1000.0 / 48000 - 0.01);
  mic.read(frames);
  EXPECT_TRUE(frames.empty()) << "a block is handed over only once it is whole";
  clock.advance(0.01);
  mic.read(frames);
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kBlock));
  EXPECT_NEAR(frames[0], 4801.0f / 48000, 1e-6) << "the song goes on from where it is now";
  clock.advance(50);
  mic.read(frames);
  EXPECT_EQ(frames.size() % kBlock, 0u);
  // read() appends, so the vector still holds the first block. 50 ms add 50 * 48 = 2400 frames,
  // and the integer division rounds the total down to whole blocks.
  EXPECT_EQ(frames.size(), static_cast<std::size_t>((kBlock + 50 * 48) / kBlock * kBlock));
  // A strictly rising ramp shows that no frame was repeated or put out of order where blocks meet.
  for (std::size_t i = 1; i < frames.size(); ++i) ASSERT_GT(frames[i], frames[i - 1]) << i;

  mic.close();
  EXPECT_EQ(mic.status(), AudioInput::Status::Closed);
  frames.clear();
  clock.advance(100);
  mic.read(frames);
  EXPECT_TRUE(frames.empty());
}

TEST(VirtualAudioInput, TheSongEndsInSilenceAndCanBeStopped) {
  VirtualClock clock;
  VirtualAudioInput mic(clock);
  ASSERT_TRUE(mic.open());
  // Exactly one block long, so the song must end on a block's last frame and the next block start
  // with silence.
  mic.sing(rt::MonoSound{48000, std::vector<float>(kBlock, 0.5f)});
  EXPECT_TRUE(mic.singing());
  clock.advance(20);
  EXPECT_FALSE(mic.singing());
  std::vector<float> frames;
  mic.read(frames);
  ASSERT_GE(frames.size(), 2u * kBlock);
  EXPECT_EQ(frames[kBlock - 1], 0.5f);
  EXPECT_EQ(frames[kBlock], 0.0f);
  mic.sing(rt::MonoSound{48000, std::vector<float>(48000, 0.5f)});
  clock.advance(10);
  // The frames sung before the stop are still there to be read, so the check below looks at the
  // newest frame, not the first.
  mic.stopSinging();
  EXPECT_FALSE(mic.singing());
  frames.clear();
  clock.advance(10);
  mic.read(frames);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), 0.0f);
}

TEST(VirtualAudioInput, ASongAtAnotherRateKeepsItsPitchAtTheInputsRate) {
  for (int inputRate : {48000, 44100, 16000}) {
    for (int fileRate : {48000, 44100, 22050}) {
      SCOPED_TRACE(std::to_string(fileRate) + " Hz file into a " + std::to_string(inputRate) +
                   " Hz microphone");
      VirtualClock clock;
      VirtualAudioInput mic(clock, inputRate);
      EXPECT_EQ(mic.sampleRate(), inputRate);
      rt::MonoSound a440{fileRate, {}};
      for (int i = 0; i < fileRate; ++i)
        a440.frames.push_back(static_cast<float>(std::sin(2 * M_PI * 440 * (i + 0.5) / fileRate)));
      ASSERT_TRUE(mic.open());
      mic.sing(a440);
      std::vector<float> frames;
      for (int step = 0; step < 50; ++step) {  // read as the app does, a refresh at a time
        clock.advance(10);
        mic.read(frames);
      }
      // Half a second is read, less at most the block that is not yet whole.
      EXPECT_NEAR(static_cast<double>(frames.size()), 0.5 * inputRate, kBlock);
      // Without conversion a 22050 Hz file would run too fast in a 48000 Hz input and sound at 440
      // * 48000 / 22050, about 958 Hz. Over half a second one crossing more or less shifts the
      // result by 2 Hz, hence the tolerance.
      EXPECT_NEAR(crossingsPerSecond(frames, inputRate), 440, 4);
    }
  }
}

TEST(VirtualAudioInput, AnUnpluggedMicrophoneIsLostOrUnavailable) {
  VirtualClock clock;
  VirtualAudioInput mic(clock);
  ASSERT_TRUE(mic.open());
  mic.unplug();
  std::vector<float> frames;
  clock.advance(100);
  mic.read(frames);
  EXPECT_EQ(mic.status(), AudioInput::Status::Lost);
  EXPECT_TRUE(frames.empty());
  mic.close();
  EXPECT_EQ(mic.status(), AudioInput::Status::Lost) << "what happened stays until an open";
  // A failed open replaces Lost with Unavailable. Plugging the microphone in again is not enough
  // to hear anything: it has to be opened once more.
  EXPECT_FALSE(mic.open());
  EXPECT_EQ(mic.status(), AudioInput::Status::Unavailable);
  mic.plugIn();
  EXPECT_TRUE(mic.open());
  EXPECT_EQ(mic.status(), AudioInput::Status::Open);
}

TEST(VirtualAudioInput, AReaderThatStallsLosesAllButTheLatestFrames) {
  VirtualClock clock;
  VirtualAudioInput mic(clock);
  ASSERT_TRUE(mic.open());
  mic.sing(ramp(48000, 48000 * 20));
  clock.advance(10000);
  std::vector<float> frames;
  mic.read(frames);
  // Of the 480000 frames sung, between 24000 and 33600 are kept, that is 0.5 to 0.7 seconds.
  EXPECT_LE(frames.size(), 48000u * 7 / 10);
  EXPECT_GT(frames.size(), 48000u / 2);
  // The ramp lasts 20 seconds, so its value at 10 seconds is 0.5. Had the oldest frames been kept,
  // the last value would be below 0.04.
  EXPECT_NEAR(frames.back(), 10000.0f / 20000, 0.001) << "the newest frames are kept";
}

}  // namespace
