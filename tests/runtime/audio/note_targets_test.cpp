// runtime/audio/note_targets and the stream's scan: note segments of a sung melody, of files
// without notes, and a sung pitch against a target in the nearest octave.
#include "runtime/audio/note_targets.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/headless/virtual_audio_device.h"

#include "tests/support/audio_support.h"
#include "tools/sing/voice_synth.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Note {
  int midi;  // 0: a rest
  double seconds;
};

// The melody sung at 44.1 kHz, as 16-bit stereo frames the way the MP3 decoder gives them.
std::vector<std::int16_t> singStereo(const std::vector<Note>& melody, int rate) {
  // A rest keeps the zeros that part starts with, 0.3 s at 44100 giving 13230 silent samples, so
  // later notes still start at their time in the melody. A sung note replaces part whole, and the
  // length of what voice::sing returns then sets where the next one begins.
  std::vector<std::int16_t> frames;
  std::uint32_t seed = 1;
  for (const Note& note : melody) {
    std::vector<float> part(static_cast<std::size_t>(note.seconds * rate), 0.0f);
    if (note.midi > 0) {
      voice::Voice v;
      v.rate = rate;
      v.midiNote = note.midi;
      v.seconds = note.seconds;
      v.vibratoCents = 30;
      v.driftCents = 5;
      v.breath = 0.3;
      // A new seed for each sung note, counted from 1, so that every run sings the same melody.
      v.seed = seed++;
      part = voice::sing(v).samples;
    }
    for (const float s : part) {
      // Samples have to stay within -1 to 1 to fit 16 bits: 1.0 becomes 32767. The same value goes
      // to left and right.
      const auto v = static_cast<std::int16_t>(std::lround(s * 32767));
      frames.push_back(v);
      frames.push_back(v);
    }
  }
  return frames;
}

// Feeds the interleaved samples in blocks, as a decoder would, and drains the pending analysis
// after each block. finish() comes after the last block and before the segments are read, so that
// a note still held at the end is counted.
std::vector<rt::NoteSegment> trackAll(const std::vector<std::int16_t>& frames, int rate) {
  rt::NoteTracker tracker(rate, 2);
  const std::int64_t total = static_cast<std::int64_t>(frames.size() / 2);
  for (std::int64_t at = 0; at < total; at += 4096) {
    // Counts are in frames and the pointer in samples, hence 2 * at. The last block may be
    // shorter: 22050 frames make five of 4096 and one of 1570.
    tracker.add(frames.data() + 2 * at, std::min<std::int64_t>(4096, total - at));
    while (tracker.pending()) tracker.analyse(1000);
  }
  tracker.finish();
  return tracker.segments();
}

TEST(NoteTracker, FindsEachHeldNoteOfAMelodyWithItsTimes) {
  const int rate = 44100;
  // Dó4 Ré4, a rest, Mi4 for 0.2 s, Fá4 too short to count, Sol3 an octave and more below.
  const std::vector<Note> melody = {{60, 0.5}, {62, 0.5}, {0, 0.3}, {64, 0.2},
                                    {0, 0.3},  {65, 0.1}, {0, 0.3}, {55, 0.6}};
  const auto segments = trackAll(singStereo(melody, rate), rate);
  struct Expected {
    int midi;
    double startMs, endMs;
  };
  // Times are the running sum of the melody: Mi4 starts at 500 + 500 + 300 = 1300 ms. The 100 ms
  // Fá4 from 1800 is missing here, but its time still counts, so Sol3 starts at 2200.
  const std::vector<Expected> expected = {{60, 0, 500}, {62, 500, 1000}, {64, 1300, 1500},
                                          {55, 2200, 2800}};
  // Stops the test on a wrong count, since the loop below indexes segments by the expected list.
  ASSERT_EQ(segments.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(segments[i].midiNote, expected[i].midi) << i;
    EXPECT_NEAR(segments[i].startMs, expected[i].startMs, 40) << i;
    EXPECT_NEAR(segments[i].endMs, expected[i].endMs, 70) << i;
  }
}

TEST(NoteTracker, AGlideNoiseAndSilenceHaveNoNotes) {
  const int rate = 44100;
  std::vector<std::int16_t> glide;
  double phase = 0;
  for (int i = 0; i < rate * 2.4; ++i) {
    // Up an octave and back, as a siren exercise does.
    const double t = static_cast<double>(i) / rate;
    // Ten semitones a second: 220 Hz rises to 440 at 1.2 s and falls back. Each semitone lasts
    // only 100 ms, too short for a held note.
    const double semitones = t < 1.2 ? 10 * t : 10 * (2.4 - t);
    // Phase is summed in cycles, sample by sample, so the sine has no jumps while its frequency
    // changes.
    phase += 220 * std::exp2(semitones / 12) / rate;
    const auto v = static_cast<std::int16_t>(std::lround(10000 * std::sin(2 * kPi * phase)));
    glide.push_back(v);
    glide.push_back(v);
  }
  EXPECT_TRUE(trackAll(glide, rate).empty());
  std::vector<std::int16_t> noise(static_cast<std::size_t>(rate) * 4);
  std::uint32_t x = 1;
  for (std::int16_t& s : noise) {
    x = x * 1664525u + 1013904223u;
    // The upper 16 bits, 0 to 65535, are shifted to the full signed range, -32768 to 32767. The
    // fixed start value makes the noise the same on every run.
    s = static_cast<std::int16_t>(static_cast<std::int32_t>(x >> 16) - 32768);
  }
  EXPECT_TRUE(trackAll(noise, rate).empty());
  EXPECT_TRUE(trackAll(std::vector<std::int16_t>(rate * 2, 0), rate).empty());
}

// A reading as if detected at timeMs. The pitch may be fractional: 69.8 is 80 cents above A4, and
// nearest to note 70.
rt::PitchReading at(double timeMs, double midi) {
  rt::PitchReading r = rt::readingOf(rt::frequencyOfMidi(midi));
  r.timeMs = timeMs;
  return r;
}

TEST(NoteSegmenter, VibratoStaysOneNoteAStepOrAGapSplitsAndShortStretchesDrop) {
  rt::NoteSegmenter segmenter;
  // Each loop goes on from where the last one left t: the first ends with a reading at 400, the
  // second begins at 405.
  double t = 0;
  // 400 ms of A4 with a vibrato of 50 cents either way.
  for (; t <= 400; t += 5) segmenter.add(at(t, 69 + 0.5 * std::sin(2 * kPi * 5.5 * t / 1000)));
  // A semitone up for 300 ms, slightly flat.
  for (; t <= 700; t += 5) segmenter.add(at(t, 69.8));
  // 140 ms of B4: too short.
  for (; t <= 840; t += 5) segmenter.add(at(t, 71));
  // A reading without a pitch, which ends whatever run is open.
  segmenter.add(rt::PitchReading{});
  // 200 ms of D4 after the gap.
  for (t += 100; t <= 1140; t += 5) segmenter.add(at(t, 62));
  segmenter.finish();
  const auto& segments = segmenter.segments();
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0].midiNote, 69);
  EXPECT_EQ(segments[0].startMs, 0);
  EXPECT_EQ(segments[0].endMs, 400);
  EXPECT_EQ(segments[1].midiNote, 70);
  EXPECT_EQ(segments[2].midiNote, 62);
  // The B4 loop leaves t at 845, and the gap's 100 ms make it 945. The times are exact here,
  // because a segment runs from its first reading's time to its last's.
  EXPECT_EQ(segments[2].startMs, 945);
  EXPECT_EQ(segments[2].endMs, 1140);
}

// Both ends belong to a segment: 100 and 400 find the first, while 450, between the two, and 901,
// just past the last, find none.
TEST(NoteTargets, SegmentAtATime) {
  const std::vector<rt::NoteSegment> segments = {{60, 100, 400}, {62, 500, 900}};
  EXPECT_EQ(rt::segmentAt(segments, 50), nullptr);
  EXPECT_EQ(rt::segmentAt(segments, 100)->midiNote, 60);
  EXPECT_EQ(rt::segmentAt(segments, 400)->midiNote, 60);
  EXPECT_EQ(rt::segmentAt(segments, 450), nullptr);
  EXPECT_EQ(rt::segmentAt(segments, 700)->midiNote, 62);
  EXPECT_EQ(rt::segmentAt(segments, 901), nullptr);
  EXPECT_EQ(rt::segmentAt({}, 100), nullptr);
}

TEST(NoteTargets, ASungPitchIsComparedInTheTargetsOctaveNearestToIt) {
  struct Case {
    double sungMidi;
    int target;
    double cents;
    int octaves;
  };
  // In each case sungMidi = target + 12 * octaves + cents / 100. 81.2 against 57 is 24.2 semitones
  // up: two octaves and 20 cents. Exactly half an octave off counts as -600, never 600, so 75
  // against 69 is an octave up and 600 cents flat.
  for (const Case c : {Case{69, 69, 0, 0}, Case{57, 69, 0, -1}, Case{81.2, 57, 20, 2},
                       Case{69.39, 69, 39, 0}, Case{68.6, 81, -40, -1}, Case{68, 75, 500, -1},
                       Case{63, 69, -600, 0}, Case{75, 69, -600, 1}, Case{62.9, 69, 590, -1}, Case{45.1, 69, 10, -2}}) {
    const auto comparison = rt::compareWithTarget(rt::readingOf(rt::frequencyOfMidi(c.sungMidi)), c.target);
    ASSERT_TRUE(comparison.has_value());
    EXPECT_NEAR(comparison->cents, c.cents, 1e-6) << c.sungMidi << " against " << c.target;
    EXPECT_EQ(comparison->octaves, c.octaves) << c.sungMidi << " against " << c.target;
  }
  EXPECT_FALSE(rt::compareWithTarget(rt::PitchReading{}, 69).has_value());
}

// The stream's scan: its notes arrive with the decoding, within the scan's time per pump.
std::vector<rt::NoteSegment> streamTargets(const std::string& fixture, bool& complete) {
  rt::headless::VirtualAudio audio = rt::headless::makeVirtualAudio(48000, 256);
  std::unique_ptr<rt::AudioStream> stream = audio.engine->openStream();
  EXPECT_TRUE(stream->noteTargets().empty());
  const std::string mp3 = audio_test::readFile(audio_test::fixture(fixture));
  for (std::size_t at = 0; at < mp3.size(); at += 4096) {
    stream->feed(std::string_view(mp3).substr(at, 4096));
    audio.engine->pump();
  }
  stream->finishFeeding();
  // The cap ends a scan that never finishes; complete is then false and the caller's check fails
  // instead of the test hanging.
  for (int i = 0; i < 5000 && !stream->noteTargetsFinished(); ++i) audio.engine->pump();
  complete = stream->complete() && stream->noteTargetsFinished();
  return stream->noteTargets();
}

TEST(StreamNoteTargets, TheScanFindsTheNotesOfTheFile) {
  bool complete = false;
  // two_tones.mp3: 2 s of A4 (440 Hz), then 2 s of 660 Hz, Mi5 and 2 cents.
  const auto segments = streamTargets("two_tones.mp3", complete);
  ASSERT_TRUE(complete);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].midiNote, 69);
  EXPECT_NEAR(segments[0].startMs, 0, 60);
  EXPECT_NEAR(segments[0].endMs, 2000, 60);
  EXPECT_EQ(segments[1].midiNote, 76);
  EXPECT_NEAR(segments[1].startMs, 2000, 60);
  EXPECT_NEAR(segments[1].endMs, 4000, 80);
}

TEST(StreamNoteTargets, TheNotesFollowTheScanWithinItsTimePerPump) {
  rt::headless::VirtualAudio audio = rt::headless::makeVirtualAudio(48000, 256);
  std::unique_ptr<rt::AudioStream> stream = audio.engine->openStream();
  stream->feed(audio_test::readFile(audio_test::fixture("two_tones.mp3")));
  stream->finishFeeding();
  int pumps = 0;
  int completeAt = -1;
  // Here the whole file is fed before the first pump, so only the scan's own limit spreads the
  // work over many pumps.
  for (; pumps < 5000 && !stream->noteTargetsFinished(); ++pumps) {
    const auto start = std::chrono::steady_clock::now();
    audio.engine->pump();
    // The scan's 2 ms and one step beyond, with room for a slow machine and the sanitizers;
    // the whole file's notes at once would take many times that.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    if (stream->complete() && completeAt < 0) completeAt = pumps;
    // Whoever pumps only while pumpPending() holds would stop too early if it turned false before
    // the notes were finished.
    EXPECT_TRUE(stream->noteTargetsFinished() || audio.engine->pumpPending());
  }
  // The length and the end never wait for the notes.
  EXPECT_GE(completeAt, 0);
  // The last pump has index pumps - 1, so the stream has to be complete at least one pump before
  // the notes are: complete at 10 needs 12 pumps or more.
  EXPECT_LT(completeAt, pumps - 1);
  EXPECT_EQ(stream->noteTargets().size(), 2u);
  EXPECT_FALSE(audio.engine->pumpPending());
}

TEST(StreamNoteTargets, ABrokenOrSilentDownloadFinishesWithoutNotes) {
  rt::headless::VirtualAudio audio = rt::headless::makeVirtualAudio(48000, 256);
  std::unique_ptr<rt::AudioStream> junk = audio.engine->openStream();
  junk->feed(std::string(20000, 'x'));
  junk->finishFeeding();
  std::unique_ptr<rt::AudioStream> failed = audio.engine->openStream();
  const std::string mp3 = audio_test::readFile(audio_test::fixture("two_tones.mp3"));
  failed->feed(std::string_view(mp3).substr(0, 8192));
  // Ends the feed in place of finishFeeding(). The scan has to finish after it too, or a caller
  // waiting for noteTargetsFinished() would wait forever.
  failed->failFeeding();
  // Both streams share the engine, so this pumps until neither has work left.
  for (int i = 0; i < 5000 && audio.engine->pumpPending(); ++i) audio.engine->pump();
  EXPECT_TRUE(junk->noteTargetsFinished());
  EXPECT_TRUE(junk->noteTargets().empty());
  EXPECT_TRUE(failed->noteTargetsFinished());
  EXPECT_FALSE(audio.engine->pumpPending());
}

TEST(StreamNoteTargets, AFileOfNoiseHasNone) {
  bool complete = false;
  EXPECT_TRUE(streamTargets("noise.mp3", complete).empty());
  // An empty list alone would also come from a scan that never got to the end.
  EXPECT_TRUE(complete);
}

}  // namespace
