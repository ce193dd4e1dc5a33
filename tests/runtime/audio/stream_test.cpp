// runtime/audio/audio_engine, mixer: streamed MP3 on the virtual device.
// Playback while the file arrives in 4 KiB chunks, positions, waiting for data, the end, and
// broken or failed downloads.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "runtime/audio/mixer.h"
#include "runtime/headless/virtual_audio_device.h"

#include "tests/support/audio_support.h"

namespace {

using audio_test::frameStarts;
using audio_test::peak;
using rt::headless::makeVirtualAudio;
using rt::headless::VirtualAudio;

constexpr int kBuffer = 256;
constexpr std::size_t kChunk = 4096;
constexpr double kBufferMs = kBuffer / 48.0;
// two_tones.mp3: 4 s; 2 s that decode to peaks of 0.19, then 2 s of 0.57.
constexpr double kFileMs = 4000;

struct StreamRig {
  VirtualAudio audio = makeVirtualAudio(48000, kBuffer);
  std::unique_ptr<rt::AudioStream> stream = audio.engine->openStream();
  std::string mp3 = audio_test::readFile(audio_test::fixture("two_tones.mp3"));
  std::size_t fed = 0;

  // Feeds the next chunk of the file and lets the engine decode it.
  void feedChunk(std::size_t size = kChunk) {
    const std::size_t n = std::min(size, mp3.size() - fed);
    stream->feed(std::string_view(mp3).substr(fed, n));
    fed += n;
    pump();
  }
  void feedUpTo(std::size_t bytes) {
    while (fed < std::min(bytes, mp3.size())) feedChunk(std::min(kChunk, bytes - fed));
  }
  void feedAll() {
    feedUpTo(mp3.size());
    stream->finishFeeding();
    pump();
  }
  void pump() {
    for (int i = 0; i < 100; ++i) audio.engine->pump();
  }
  // The device pulls while the main loop turns: a pump for every three buffers (60 Hz).
  std::vector<float> pull(int buffers = 1) {
    std::vector<float> out;
    for (int i = 0; i < buffers; ++i) {
      const std::vector<float>& b = audio.device->pull();
      out.insert(out.end(), b.begin(), b.end());
      if (i % 3 == 2) audio.engine->pump();
    }
    return out;
  }
  int buffersFor(double ms) const { return static_cast<int>(ms / kBufferMs) + 1; }
};

TEST(Stream, PlaysBeforeTheFileIsCompleteAndItsLengthGrows) {
  StreamRig rig;
  ASSERT_GT(rig.mp3.size(), 8 * kChunk);
  const int ch = rig.stream->play(0, 0.9);
  EXPECT_EQ(peak(rig.pull()), 0.0f);  // nothing has arrived: silence, not an end
  EXPECT_FALSE(rig.stream->channelEnded(ch));
  ASSERT_EQ(rig.audio.engine->sounding().channels.size(), 1u);
  EXPECT_EQ(rig.audio.engine->sounding().channels[0].volume, 0.9);

  rig.feedChunk();
  EXPECT_GT(rig.stream->decodedLengthMs(), 0);
  EXPECT_FALSE(rig.stream->complete());
  EXPECT_GT(peak(rig.pull(4)), 0.1f);
  EXPECT_NEAR(rig.stream->channelPositionMs(ch), 4 * kBufferMs, 0.1);  // from the first frame

  double length = rig.stream->decodedLengthMs();
  while (rig.fed < rig.mp3.size()) {
    rig.feedChunk();
    EXPECT_GT(rig.stream->decodedLengthMs(), length) << "after " << rig.fed << " bytes";
    length = rig.stream->decodedLengthMs();
  }
  EXPECT_FALSE(rig.stream->complete());
  rig.stream->finishFeeding();
  rig.pump();
  EXPECT_TRUE(rig.stream->complete());
  EXPECT_FALSE(rig.stream->failed());
  EXPECT_NEAR(rig.stream->decodedLengthMs(), kFileMs, 0.1);
}

TEST(Stream, PlaysFromAPointAtItsOwnVolume) {
  struct Case {
    double fromMs;
    double volume;
    float level;  // of the tone at that point
  };
  for (const Case c : {Case{500, 1.0, 0.19f}, Case{2500, 1.0, 0.57f}, Case{2500, 0.9, 0.513f}}) {
    SCOPED_TRACE(c.fromMs);
    StreamRig rig;
    rig.feedAll();
    const int ch = rig.stream->play(c.fromMs, c.volume);
    const std::vector<float> out = rig.pull(8);
    EXPECT_NEAR(peak(out, 240), c.level, 0.02f);  // after the start's short fade-in
    EXPECT_NEAR(rig.stream->channelPositionMs(ch), c.fromMs + 8 * kBufferMs, 0.1);
  }
}

TEST(Stream, AStartBackAfterTheWholeFileHasPlayedDecodesItAgain) {
  StreamRig rig;
  rig.feedAll();
  const int first = rig.stream->play(0, 1);
  rig.pull(rig.buffersFor(kFileMs) + 10);
  ASSERT_TRUE(rig.stream->channelEnded(first));
  const int again = rig.stream->play(500, 1);  // the first tone, long out of every window
  const std::vector<float> out = rig.pull(8);
  EXPECT_NEAR(peak(out, 240), 0.19f, 0.02f);
  EXPECT_NEAR(rig.stream->channelPositionMs(again), 500 + 8 * kBufferMs, 0.1);
}

TEST(Stream, AStartBeyondTheDownloadWaitsForItsPoint) {
  StreamRig rig;
  rig.feedUpTo(4 * kChunk);  // about a second
  const int ch = rig.stream->play(3000, 1);
  EXPECT_EQ(peak(rig.pull(20)), 0.0f);
  EXPECT_FALSE(rig.stream->channelEnded(ch));
  EXPECT_EQ(rig.stream->channelPositionMs(ch), 3000);
  rig.feedAll();
  const std::vector<float> out = rig.pull(8);
  EXPECT_NEAR(peak(out, 240), 0.57f, 0.02f);  // the second tone: it starts where it was asked to
  EXPECT_NEAR(rig.stream->channelPositionMs(ch), 3000 + 8 * kBufferMs, 0.1);
}

TEST(Stream, AStartFromAPointSoundsLikeTheFileAtThatPoint) {
  StreamRig whole;
  whole.feedAll();
  whole.stream->play(0, 1);
  const std::vector<float> reference = whole.pull(whole.buffersFor(3000));
  StreamRig from;
  from.feedAll();
  from.stream->play(1000, 1);
  const std::vector<float> out = from.pull(from.buffersFor(1500));
  const std::size_t offset = 2 * 48000;  // 1000 ms of output frames, interleaved
  for (std::size_t i = 2 * 480; i < out.size() && offset + i < reference.size(); ++i) {
    ASSERT_NEAR(out[i], reference[offset + i], 1e-3f) << "at output sample " << i;
  }
}

// The 44.1 kHz file is converted to the device's 48 kHz as each pump fills the window: how the
// pumps fall, and how much of the file has arrived by then, changes nothing that is heard.
TEST(Stream, TheConversionRunsOnSeamlesslyAcrossPumps) {
  StreamRig whole;
  whole.feedAll();
  whole.stream->play(0, 1);
  const std::vector<float> reference = whole.pull(whole.buffersFor(3000));
  StreamRig arriving;
  arriving.stream->play(0, 1);
  std::vector<float> out;
  while (out.size() < reference.size()) {  // a chunk arrives and a pump runs every buffer
    if (arriving.fed < arriving.mp3.size()) {
      const std::size_t n = std::min<std::size_t>(1000, arriving.mp3.size() - arriving.fed);
      arriving.stream->feed(std::string_view(arriving.mp3).substr(arriving.fed, n));
      arriving.fed += n;
    }
    arriving.audio.engine->pump();
    const std::vector<float>& b = arriving.audio.device->pull();
    out.insert(out.end(), b.begin(), b.end());
  }
  float largest = 0;
  // from the first frame the late arrival let sound on (it waited for the first bytes)
  const long start = audio_test::firstSounding(out) + 480;
  const long offset = audio_test::firstSounding(reference) - audio_test::firstSounding(out);
  for (std::size_t i = 2 * start; i < out.size() && i + 2 * offset < reference.size(); ++i)
    largest = std::max(largest, std::fabs(out[i] - reference[i + 2 * offset]));
  EXPECT_LT(largest, 1e-3f);
}

TEST(Stream, FullVolumeIsATenthLouderThanTheFirstStartsVolume) {
  StreamRig full;
  StreamRig first;
  full.feedAll();
  first.feedAll();
  full.stream->play(2200, 1.0);
  first.stream->play(2200, 0.9);
  const std::vector<float> a = full.pull(20);
  const std::vector<float> b = first.pull(20);
  for (std::size_t i = 2 * 240; i < a.size(); ++i) ASSERT_NEAR(b[i], 0.9f * a[i], 1e-5f);
}

TEST(Stream, CatchingUpWithTheDownloadWaitsInSilenceAndGoesOn) {
  StreamRig rig;
  rig.feedUpTo(3 * kChunk);
  const double decoded = rig.stream->decodedLengthMs();
  const int ch = rig.stream->play(0, 1);
  rig.pull(rig.buffersFor(decoded) + 20);
  EXPECT_EQ(peak(rig.pull(10)), 0.0f);
  EXPECT_FALSE(rig.stream->channelEnded(ch));
  // It waits at the end of what was decoded, less the little that the rate converter holds
  // until it has the sound that follows.
  EXPECT_LE(rig.stream->channelPositionMs(ch), decoded);
  EXPECT_NEAR(rig.stream->channelPositionMs(ch), decoded, 2);
  ASSERT_EQ(rig.audio.engine->sounding().channels.size(), 1u);  // still playing, waiting

  rig.feedChunk();
  EXPECT_GT(peak(rig.pull(4)), 0.1f);
  EXPECT_GT(rig.stream->channelPositionMs(ch), decoded);
  EXPECT_FALSE(rig.stream->channelEnded(ch));
}

TEST(Stream, EndsOnceAfterTheLastFrame) {
  StreamRig rig;
  rig.feedAll();
  const int ch = rig.stream->play(kFileMs - 100, 1);
  int endedAfter = 0;
  for (int i = 1; i <= 40 && !rig.stream->channelEnded(ch); ++i) {
    rig.pull();
    endedAfter = i;
  }
  EXPECT_EQ(endedAfter, rig.buffersFor(100));
  EXPECT_TRUE(rig.stream->channelEnded(ch));
  EXPECT_NEAR(rig.stream->channelPositionMs(ch), kFileMs, 0.1);
  EXPECT_TRUE(rig.audio.engine->sounding().channels.empty());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(peak(rig.pull()), 0.0f);
    rig.pump();
    EXPECT_TRUE(rig.stream->channelEnded(ch));
  }
}

TEST(Stream, AChannelWaitingForTheEndOfTheDownloadHasNotEnded) {
  StreamRig rig;
  rig.feedUpTo(rig.mp3.size());  // every byte, but the download has not said it is complete
  const int ch = rig.stream->play(kFileMs - 50, 1);
  rig.pull(rig.buffersFor(200));
  EXPECT_FALSE(rig.stream->channelEnded(ch));
  rig.stream->finishFeeding();
  rig.pump();
  rig.pull();
  EXPECT_TRUE(rig.stream->channelEnded(ch));
}

TEST(Stream, StopFreezesTheChannelWithoutAnEnd) {
  StreamRig rig;
  rig.feedAll();
  const int ch = rig.stream->play(1000, 1);
  rig.pull(10);
  rig.stream->stopChannel(ch);
  EXPECT_TRUE(rig.audio.engine->sounding().channels.empty());
  const std::vector<float> fade = rig.pull();
  EXPECT_EQ(peak(fade, 240), 0.0f);
  rig.pump();
  const double stoppedAt = rig.stream->channelPositionMs(ch);
  EXPECT_NEAR(stoppedAt, 1000 + 10 * kBufferMs + 5, 0.2);
  rig.pull(10);
  EXPECT_EQ(rig.stream->channelPositionMs(ch), stoppedAt);
  EXPECT_FALSE(rig.stream->channelEnded(ch));
}

TEST(Stream, SetChannelVolumeFadesToTheNewLevel) {
  StreamRig rig;
  rig.feedAll();
  const int ch = rig.stream->play(2500, 1);
  rig.pull(4);
  rig.stream->setChannelVolume(ch, 0.5);
  rig.pull();
  EXPECT_NEAR(peak(rig.pull(4)), 0.285f, 0.02f);
  EXPECT_EQ(rig.audio.engine->sounding().channels[0].volume, 0.5);
}

TEST(Stream, ARestartOnEveryRefreshKeepsOneChannel) {
  StreamRig rig;
  rig.feedAll();
  int ch = rig.stream->play(0, 0.9);
  for (int i = 0; i < 100; ++i) {  // a finger held on the bar: stop and start at each refresh
    rig.stream->stopChannel(ch);
    ch = rig.stream->play(1500, 1);
    rig.pull(3);
    rig.pump();
  }
  const auto channels = rig.audio.engine->sounding().channels;
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0].channel, ch);
  EXPECT_NEAR(channels[0].positionMs, 1500 + 3 * kBufferMs, 0.1);
}

TEST(Stream, RemembersItsLatestChannelsAndEveryOneStillPlaying) {
  StreamRig rig;
  rig.feedAll();
  const int first = rig.stream->play(100, 1);
  rig.pull();
  rig.stream->stopChannel(first);
  const int playing = rig.stream->play(200, 0.5);  // never stopped
  std::vector<int> stopped;
  for (int i = 0; i < 300; ++i) {
    stopped.push_back(rig.stream->play(1000, 1));
    rig.stream->stopChannel(stopped.back());
    rig.pull();
    rig.pump();
  }
  rig.pull(4);
  EXPECT_EQ(rig.stream->channelPositionMs(first), 0);  // forgotten
  EXPECT_GT(rig.stream->channelPositionMs(playing), 200 + 300 * kBufferMs);
  for (std::size_t i = stopped.size() - 32; i < stopped.size(); ++i) {
    EXPECT_EQ(rig.stream->channelPositionMs(stopped[i]), 1000);  // stopped before it sounded
  }
  const auto channels = rig.audio.engine->sounding().channels;
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0].channel, playing);
}

TEST(Stream, TruncatedFileFailsAndPlaysWhatItHas) {
  StreamRig full;
  const std::vector<std::size_t> frames = frameStarts(full.mp3);
  ASSERT_GT(frames.size(), 100u);
  struct Case {
    const char* what;
    std::size_t bytes;
  };
  for (const Case c :
       {Case{"inside a frame", frames[80] + 100}, Case{"at a frame's start", frames[80]}}) {
    SCOPED_TRACE(c.what);
    StreamRig rig;
    rig.mp3.resize(c.bytes);
    rig.feedAll();
    EXPECT_TRUE(rig.stream->failed());
    EXPECT_FALSE(rig.stream->complete());
    const double decoded = rig.stream->decodedLengthMs();
    EXPECT_NEAR(decoded, 79 * 1152 / 44.1, 30);
    const int ch = rig.stream->play(decoded - 100, 1);
    EXPECT_GT(peak(rig.pull()), 0.1f);
    rig.pull(rig.buffersFor(100));
    EXPECT_TRUE(rig.stream->channelEnded(ch));  // nothing more will come
  }
}

TEST(Stream, GarbageFailsCleanly) {
  std::mt19937 random(7);
  std::string noise(40000, '\0');
  for (char& ch : noise) ch = static_cast<char>(random());
  for (const std::string& bytes :
       {noise, std::string("<html><body>503 Service Unavailable</body></html>"),
        std::string(20000, '\0'), std::string()}) {
    StreamRig rig;
    const int ch = rig.stream->play(0, 0.9);
    rig.mp3 = bytes;
    rig.feedAll();
    EXPECT_TRUE(rig.stream->failed());
    EXPECT_FALSE(rig.stream->complete());
    EXPECT_EQ(rig.stream->decodedLengthMs(), 0);
    EXPECT_EQ(peak(rig.pull(4)), 0.0f);
    EXPECT_TRUE(rig.stream->channelEnded(ch));
    EXPECT_EQ(rig.stream->channelPositionMs(ch), 0);
  }
}

// A run of free-format frame headers makes the decoder's frame search start over on all it
// holds at every call: each pump still returns within a few milliseconds, and the data fails
// as broken. Alone, and after a sound start with a channel playing it.
TEST(Stream, NoInputHoldsAPumpForLong) {
  std::string headers;
  for (int i = 0; i < (2 << 20) / 4; ++i) headers.append("\xFF\xFB\x00\x00", 4);
  for (const bool soundFirst : {false, true}) {
    SCOPED_TRACE(soundFirst ? "after a sound start" : "alone");
    StreamRig rig;
    if (soundFirst) {
      rig.stream->play(0, 1);
      rig.feedUpTo(4 * kChunk);
      EXPECT_GT(rig.stream->decodedLengthMs(), 0);
    }
    double longestMs = 0;
    for (std::size_t at = 0; at < headers.size() || !rig.stream->failed(); at += 64 * 1024) {
      if (at < headers.size()) rig.stream->feed(std::string_view(headers).substr(at, 64 * 1024));
      const auto start = std::chrono::steady_clock::now();
      rig.audio.engine->pump();
      longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
      ASSERT_LT(longestMs, 50) << "a pump held the event thread, " << at << " bytes in";
      ASSERT_LT(at, 4 * headers.size()) << "never found broken";
    }
    EXPECT_TRUE(rig.stream->failed());
  }
}

// A cover picture of a megabyte in the file's tag is held by the decoder without sound, at
// next to no cost: the file is no broken one.
TEST(Stream, ALongTagBeforeTheSoundStillPlays) {
  constexpr std::uint32_t kTag = 1u << 20;
  constexpr std::uint32_t kFrame = kTag - 10;
  std::string tag = std::string("ID3\x03\x00\x00", 6);
  for (int shift : {21, 14, 7, 0}) tag += static_cast<char>((kTag >> shift) & 0x7f);
  tag += "APIC";
  for (int shift : {24, 16, 8, 0}) tag += static_cast<char>((kFrame >> shift) & 0xff);
  tag += std::string(2, '\0') + std::string(kFrame, 'x');
  StreamRig rig;
  rig.mp3 = tag + rig.mp3;
  rig.feedAll();
  EXPECT_FALSE(rig.stream->failed());
  EXPECT_TRUE(rig.stream->complete());
  EXPECT_NEAR(rig.stream->decodedLengthMs(), kFileMs, 30);
}

TEST(Stream, AnEndlessDownloadFailsAtTheCapAndKeepsWhatArrived) {
  StreamRig rig;
  std::size_t fed = 0;
  while (fed + rig.mp3.size() <= rt::AudioStream::kMaxBytes) {
    rig.stream->feed(rig.mp3);  // one file after another: MP3 frames all the way
    fed += rig.mp3.size();
  }
  EXPECT_FALSE(rig.stream->failed());
  rig.stream->feed(rig.mp3);
  EXPECT_TRUE(rig.stream->failed());
}

TEST(Stream, AFailedDownloadStaysFailedAndPlaysWhatArrived) {
  StreamRig rig;
  const int ch = rig.stream->play(0, 1);
  rig.feedUpTo(4 * kChunk);
  rig.stream->failFeeding();
  EXPECT_TRUE(rig.stream->failed());
  rig.pump();
  const double decoded = rig.stream->decodedLengthMs();
  EXPECT_GT(decoded, 200);
  rig.feedChunk();  // late bytes, a second failure and a late completion change nothing
  rig.stream->failFeeding();
  rig.stream->finishFeeding();
  rig.pump();
  EXPECT_EQ(rig.stream->decodedLengthMs(), decoded);
  EXPECT_TRUE(rig.stream->failed());
  EXPECT_FALSE(rig.stream->complete());
  rig.pull(rig.buffersFor(decoded));
  EXPECT_TRUE(rig.stream->channelEnded(ch));
}

// An endless answer of no sound once held the whole download (128 MiB) after its failure.
TEST(Stream, AFailedDownloadKeepsOnlyTheBytesUpToItsLastSound) {
  const std::string noSound(2 << 20, 'x');
  for (const bool soundFirst : {false, true}) {
    SCOPED_TRACE(soundFirst ? "sound, then none" : "no sound");
    StreamRig rig;
    const int ch = rig.stream->play(0, 1);
    if (soundFirst) rig.feedUpTo(rig.mp3.size());
    rig.stream->feed(noSound);
    rig.stream->failFeeding();  // dropped, or past the cap
    // The decoding of what arrived ends, at one piece per pump at least.
    const std::size_t most = soundFirst ? rig.mp3.size() + kChunk : 0;
    for (std::size_t i = 0; i < rig.mp3.size() + noSound.size() && rig.stream->keptBytes() > most;
         i += kChunk)
      rig.audio.engine->pump();
    EXPECT_TRUE(rig.stream->failed());
    EXPECT_LE(rig.stream->keptBytes(), most);
    if (!soundFirst) continue;
    EXPECT_GE(rig.stream->keptBytes(), frameStarts(rig.mp3).back());
    // The sound that arrived still plays to its end.
    EXPECT_NEAR(rig.stream->decodedLengthMs(), kFileMs, 30);
    rig.stream->stopChannel(ch);
    const int last = rig.stream->play(kFileMs - 600, 1);
    EXPECT_GT(peak(rig.pull(rig.buffersFor(400))), 0.5f);
    rig.pull(rig.buffersFor(400));
    EXPECT_TRUE(rig.stream->channelEnded(last));
  }
  StreamRig whole;
  whole.feedAll();
  EXPECT_EQ(whole.stream->keptBytes(), whole.mp3.size()) << "a whole file keeps every byte";
}

TEST(Stream, ChannelsOfAnotherStreamAreNotItsOwn) {
  StreamRig rig;
  rig.feedAll();
  const int ch = rig.stream->play(0, 1);
  auto other = rig.audio.engine->openStream();
  other->stopChannel(ch);
  EXPECT_EQ(other->channelPositionMs(ch), 0);
  EXPECT_EQ(rig.audio.engine->sounding().channels.size(), 1u);
}

TEST(Stream, DroppingAStreamSilencesItsChannels) {
  StreamRig rig;
  rig.feedAll();
  rig.stream->play(0, 1);
  rig.pull(4);
  rig.stream.reset();
  EXPECT_TRUE(rig.audio.engine->sounding().channels.empty());
  rig.pull();
  EXPECT_EQ(peak(rig.pull()), 0.0f);
  rig.pump();
}

TEST(Stream, AStreamOutlivingItsAudioDoesNothing) {
  StreamRig rig;
  rig.feedUpTo(2 * kChunk);
  const int ch = rig.stream->play(0, 1);
  rig.pull(2);
  rig.audio.engine.reset();
  rig.stream->feed("more");
  rig.stream->finishFeeding();
  EXPECT_EQ(rig.stream->play(0, 1), 0);
  rig.stream->stopChannel(ch);
  EXPECT_EQ(rig.stream->channelPositionMs(ch), 0);
  EXPECT_FALSE(rig.stream->channelEnded(ch));
  EXPECT_GT(rig.stream->decodedLengthMs(), 0);
}

}  // namespace
