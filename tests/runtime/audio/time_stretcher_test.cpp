// runtime/audio/time_stretcher, audio_engine: channels in another key, at another tempo and
// round a loop, on the virtual device: their pitch, length, positions and bad input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/audio/pitch_detector.h"
#include "runtime/headless/virtual_audio_device.h"

#include "tests/support/audio_support.h"
#include "tests/support/click_marks.h"

namespace {

using audio_test::peak;
using rt::PlaybackShape;

constexpr int kRate = 48000;
constexpr int kBuffer = 256;
constexpr double kBufferMs = kBuffer * 1000.0 / kRate;
constexpr double kFileMs = 4000;  // two_tones.mp3: 2 s of 440 Hz at 0.2, then 2 s of 660 Hz

PlaybackShape shapeOf(int semitones, double tempo) {
  PlaybackShape shape;
  shape.semitones = semitones;
  shape.tempo = tempo;
  return shape;
}

struct Rig {
  rt::headless::VirtualAudio audio = rt::headless::makeVirtualAudio(kRate, kBuffer);
  std::unique_ptr<rt::AudioStream> stream = audio.engine->openStream();
  std::string mp3 = audio_test::readFile(audio_test::fixture("two_tones.mp3"));

  void feed(std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to; at += 4096) {
      stream->feed(std::string_view(mp3).substr(at, std::min<std::size_t>(4096, to - at)));
      pump();
    }
  }
  void feedAll() {
    feed(0, mp3.size());
    stream->finishFeeding();
    pump();
  }
  void pump() {
    for (int i = 0; i < 20; ++i) audio.engine->pump();
  }
  // The device pulls while the main loop turns: a pump for every three buffers.
  std::vector<float> pull(int buffers) {
    std::vector<float> out;
    for (int i = 0; i < buffers; ++i) {
      const std::vector<float>& b = audio.device->pull();
      out.insert(out.end(), b.begin(), b.end());
      if (++pulled % 3 == 0) audio.engine->pump();
    }
    return out;
  }
  int pulled = 0;
  static int buffersFor(double ms) { return static_cast<int>(ms / kBufferMs) + 1; }
  // Buffers pulled until the channel ends, at most `limit`.
  int buffersToEnd(int channel, int limit) {
    int n = 0;
    for (; n < limit && !stream->channelEnded(channel); ++n) pull(1);
    return n;
  }
};

// The median pitch of the left channel of stereo frames, in Hz.
double medianPitch(const std::vector<float>& stereo) {
  std::vector<float> left;
  for (std::size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]);
  rt::PitchDetector detector(kRate);
  std::vector<double> hz;
  detector.feed(left.data(), left.size(), [&](const rt::PitchReading& r) {
    if (r.voiced) hz.push_back(r.frequencyHz);
  });
  if (hz.empty()) return 0;
  std::nth_element(hz.begin(), hz.begin() + hz.size() / 2, hz.end());
  return hz[hz.size() / 2];
}

double centsBetween(double hz, double reference) { return 1200 * std::log2(hz / reference); }

TEST(Stretch, KeyAndTempoGiveTheirPitchLengthAndPositions) {
  struct Case {
    int semitones;
    double tempo;
  };
  for (const Case c : {Case{0, 1}, Case{-6, 1}, Case{6, 1}, Case{-2, 0.8}, Case{3, 0.75},
                       Case{0, 0.5}, Case{0, 1.25}, Case{-3, 1.25}}) {
    SCOPED_TRACE(testing::Message() << c.semitones << " semitones at " << c.tempo);
    Rig rig;
    rig.feedAll();
    const double shift = std::pow(2.0, c.semitones / 12.0);
    const int from = rig.stream->play(300, 1, shapeOf(c.semitones, c.tempo));
    // the first tone, at its full level within 50 ms (a sine moved with its formants kept
    // loses some of its level)
    const float early = peak(rig.pull(Rig::buffersFor(50)), 100);
    const std::vector<float> first = rig.pull(Rig::buffersFor(1000));
    EXPECT_GT(early, 0.7f * peak(first));
    EXPECT_NEAR(centsBetween(medianPitch(first), 440 * shift), 0, 5);
    const double played = (Rig::buffersFor(50) + Rig::buffersFor(1000)) * kBufferMs;
    EXPECT_NEAR(rig.stream->channelPositionMs(from), 300 + played * c.tempo, 10);

    // from the start to the end, the whole length at its tempo; the end in the stream's time
    rig.stream->stopChannel(from);
    const int whole = rig.stream->play(0, 1, shapeOf(c.semitones, c.tempo));
    const double heardMs = rig.buffersToEnd(whole, Rig::buffersFor(3 * kFileMs)) * kBufferMs;
    EXPECT_TRUE(rig.stream->channelEnded(whole));
    EXPECT_NEAR(heardMs, kFileMs / c.tempo, 0.015 * kFileMs / c.tempo);
    EXPECT_NEAR(rig.stream->channelPositionMs(whole), kFileMs, 60);
  }
}

// The bar's time against the audio's own: each click of the file comes out where the bar says
// its time, from the start and from a point the stretcher is primed with the sound before.
TEST(Stretch, EachClickComesOutWhereTheBarSaysItsTime) {
  struct Case {
    int semitones;
    double tempo;
    double startMs;
  };
  for (const Case c :
       {Case{0, 0.5, 0}, Case{0, 0.75, 0}, Case{-2, 0.8, 1130}, Case{0, 1, 0}, Case{3, 1.1, 1130},
        Case{0, 1.2, 0}, Case{0, 1.25, 0}, Case{-6, 1.25, 1130}}) {
    SCOPED_TRACE(testing::Message()
                 << c.semitones << " semitones at " << c.tempo << " from " << c.startMs << " ms");
    Rig rig;
    rig.mp3 = audio_test::readFile(audio_test::fixture("clicks.mp3"));
    rig.feedAll();
    const int ch = rig.stream->play(c.startMs, 1, shapeOf(c.semitones, c.tempo));
    click_marks::Heard heard;
    double before = rig.stream->channelPositionMs(ch);
    for (int i = 0; i < Rig::buffersFor(3 * kFileMs) && !rig.stream->channelEnded(ch); ++i) {
      const std::vector<float> buffer = rig.pull(1);
      const double after = rig.stream->channelPositionMs(ch);
      heard.add(buffer, before, after);
      before = after;
    }
    for (int k = 0; k < click_marks::kClicks; ++k) {
      if (click_marks::clickMs(k) < c.startMs + 100) continue;
      const click_marks::Mark m = click_marks::mark(heard, k);
      EXPECT_GT(m.level, 0.05f) << "click " << k;

      EXPECT_NEAR(m.errorMs, 0, 10) << "click " << k;
    }
  }
}

TEST(Stretch, TheDefaultShapeIsThePlainStreamFrameForFrame) {
  Rig plain;
  Rig shaped;
  plain.feedAll();
  shaped.feedAll();
  PlaybackShape tooShortALoop;  // refused: it plays as no loop
  tooShortALoop.loopFromMs = 1000;
  tooShortALoop.loopToMs = 1000 + PlaybackShape::kMinLoopMs - 1;
  for (const PlaybackShape& shape : {PlaybackShape{}, tooShortALoop}) {
    const int a = plain.stream->play(900, 1);
    const int b = shaped.stream->play(900, 1, shape);
    const std::vector<float> expected = plain.pull(Rig::buffersFor(600));
    EXPECT_EQ(shaped.pull(Rig::buffersFor(600)), expected);
    EXPECT_EQ(shaped.stream->channelPositionMs(b), plain.stream->channelPositionMs(a));
    plain.stream->stopChannel(a);
    shaped.stream->stopChannel(b);
    plain.pull(4);
    shaped.pull(4);
  }
}

TEST(Stretch, ALoopRepeatsItsSpanAtAnyKeyAndTempo) {
  struct Case {
    int semitones;
    double tempo;
    double startMs;
  };
  // inside the loop; before it, which starts at the loop's start
  for (const Case c : {Case{0, 1, 1200}, Case{-2, 0.8, 1200}, Case{4, 1.25, 100}}) {
    SCOPED_TRACE(testing::Message() << c.semitones << " semitones at " << c.tempo);
    Rig rig;
    rig.feedAll();
    PlaybackShape shape = shapeOf(c.semitones, c.tempo);
    shape.loopFromMs = 1500;  // across the change of tone, given B before A
    shape.loopToMs = 1000;
    const int ch = rig.stream->play(c.startMs, 1, shape);
    double last = rig.stream->channelPositionMs(ch);
    EXPECT_GE(last, 1000);
    int wraps = 0;
    for (int i = 0; i < Rig::buffersFor(3000); ++i) {
      EXPECT_GT(peak(rig.pull(1)), 0.05f) << "buffer " << i;  // no gap at the seams
      const double at = rig.stream->channelPositionMs(ch);
      ASSERT_GE(at, 1000);
      ASSERT_LT(at, 1500);
      if (at < last) ++wraps;
      last = at;
    }
    EXPECT_NEAR(wraps, 3000 * c.tempo / 500, 1);
    EXPECT_FALSE(rig.stream->channelEnded(ch));
  }
}

TEST(Stretch, BadInputEndsOrWaitsAndNeverSticks) {
  // An audio shorter than the stretcher's window: its few frames out, then the end.
  {
    Rig rig;
    const std::vector<std::size_t> frames = audio_test::frameStarts(rig.mp3);
    rig.mp3 = rig.mp3.substr(frames.at(1), frames.at(4) - frames.at(1));  // 78 ms, no Info frame
    rig.feedAll();
    ASSERT_FALSE(rig.stream->failed());
    const int ch = rig.stream->play(0, 1, shapeOf(-6, 0.5));
    EXPECT_LT(rig.buffersToEnd(ch, 400), 400);
    EXPECT_TRUE(rig.stream->channelEnded(ch));
  }
  // A tempo change at the very end: what is left, then the end at the stream's length.
  {
    Rig rig;
    rig.feedAll();
    const int ch = rig.stream->play(kFileMs - 5, 1, shapeOf(0, 0.5));
    EXPECT_LT(rig.buffersToEnd(ch, 400), 400);
    EXPECT_NEAR(rig.stream->channelPositionMs(ch), kFileMs, 30);
  }
  // A key change while the download still arrives: it plays, waits, and goes on.
  {
    Rig rig;
    rig.feed(0, rig.mp3.size() / 4);
    const double decoded = rig.stream->decodedLengthMs();
    const int ch = rig.stream->play(decoded - 300, 1, shapeOf(2, 1));
    EXPECT_GT(peak(rig.pull(Rig::buffersFor(200)), 100), 0.05f);
    rig.pull(Rig::buffersFor(500));
    EXPECT_EQ(peak(rig.pull(4)), 0.0f);
    EXPECT_FALSE(rig.stream->channelEnded(ch));
    rig.feed(rig.mp3.size() / 4, rig.mp3.size());
    rig.stream->finishFeeding();
    rig.pump();
    EXPECT_GT(peak(rig.pull(Rig::buffersFor(200))), 0.05f);
    EXPECT_LT(rig.buffersToEnd(ch, Rig::buffersFor(2 * kFileMs)), Rig::buffersFor(2 * kFileMs));
  }
  // A failed download: what was decoded plays at its tempo, then the channel ends.
  {
    Rig rig;
    rig.feed(0, rig.mp3.size() / 2);
    rig.stream->failFeeding();
    rig.pump();
    const int ch = rig.stream->play(1000, 1, shapeOf(0, 0.75));
    EXPECT_GT(peak(rig.pull(Rig::buffersFor(200)), 100), 0.05f);
    EXPECT_LT(rig.buffersToEnd(ch, Rig::buffersFor(3 * kFileMs)), Rig::buffersFor(3 * kFileMs));
  }
}

}  // namespace
