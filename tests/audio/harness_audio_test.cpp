// The harness runs the real engine on its virtual device, in step with virtual time.
#include <gtest/gtest.h>

#include "tests/support/audio_support.h"
#include "runtime/headless/rig/harness.h"

namespace {

TEST(HarnessAudio, SoundKeepsPaceWithVirtualTime) {
  rt::headless::Harness h;
  rt::Audio& audio = h.runtime().audio();
  const rt::SampleId c3 = audio.loadSample("C3", audio_test::pianoSample("C3"));
  h.advance(10);
  audio.playSample(c3);
  const std::int64_t pulledAtPress = h.audioDevice().framesPulled();
  h.advance(100);
  const std::int64_t pulled = h.audioDevice().framesPulled() - pulledAtPress;
  EXPECT_NEAR(pulled, 100 * 48, 256);  // whole buffers up to the new time
  const auto voices = audio.sounding().voices;
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0].sample, "C3");
  EXPECT_DOUBLE_EQ(voices[0].positionMs, pulled / 48.0);
  EXPECT_GT(audio_test::peak(h.audioDevice().lastBuffer()), 0.01f);

  audio.stopAll();
  EXPECT_TRUE(audio.sounding().voices.empty());
  h.advance(20);
  EXPECT_EQ(audio_test::peak(h.audioDevice().lastBuffer()), 0.0f);
}

TEST(HarnessAudio, AStreamFedByTheMainLoopPlaysAlong) {
  rt::headless::Harness h;
  auto stream = h.runtime().audio().openStream();
  const int ch = stream->play(0, 0.9);
  stream->feed(audio_test::readFile(audio_test::fixture("two_tones.mp3")));
  stream->finishFeeding();
  h.advance(500);  // the main loop decodes it turn by turn while it plays
  EXPECT_TRUE(stream->complete());
  EXPECT_NEAR(stream->channelPositionMs(ch), 500, 256 / 48.0 + 17);
  h.advance(4000);
  EXPECT_TRUE(stream->channelEnded(ch));
}

}  // namespace
