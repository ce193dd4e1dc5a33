// runtime/audio/pitch_detector: notes of tones and sung vowels, voicing, bad input, the octave
// guard, the median and hold, how soon a sung note change is read, block sizes, and the note
// names of the readout.
#include "runtime/audio/pitch_detector.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/sing/voice_synth.h"

namespace {

// Each detector test synthesizes a signal in memory, passes it in blocks to an rt::PitchDetector
// and checks the readings that come out. Most of them collect the readings with readAll and keep a
// steady stretch with between, since the window takes time to fill after an onset. The detector
// carries state from one feed to the next, so a second signal goes into the same one only after
// reset(). The legato test polls latest() after each block instead of passing a callback. The
// note-name tests need no detector and call the conversion functions directly.
constexpr double kPi = 3.14159265358979323846;

std::vector<float> sine(double hz, double seconds, int rate, double amplitude = 0.5) {
  std::vector<float> out(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<float>(amplitude * std::sin(2 * kPi * hz * static_cast<double>(i) / rate));
  }
  return out;
}

// Harmonics of `hz` with the given amplitudes, the first one being the fundamental.
std::vector<float> harmonics(double hz, const std::vector<double>& amplitudes, double seconds,
                             int rate) {
  std::vector<float> out(static_cast<std::size_t>(seconds * rate), 0.0f);
  for (std::size_t k = 0; k < amplitudes.size(); ++k) {
    // Entry k sounds at (k + 1) * hz: {0.048, 0.3} on 440 Hz adds 0.048 at 440 and 0.3 at 880. The
    // lengths match because both use the same seconds and rate.
    const std::vector<float> partial =
        sine(hz * static_cast<double>(k + 1), seconds, rate, amplitudes[k]);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] += partial[i];
  }
  return out;
}

// The fixed seed gives the same noise on each run. The level is a standard deviation, not a peak:
// at 2.0 about 62 percent of the samples fall outside [-1, 1].
std::vector<float> gaussianNoise(double level, double seconds, int rate) {
  std::mt19937 bits(7);
  std::normal_distribution<float> normal(0.0f, static_cast<float>(level));
  std::vector<float> out(static_cast<std::size_t>(seconds * rate));
  for (float& s : out) s = normal(bits);
  return out;
}

// Goes on from whatever state the detector is in and returns the readings in the order they were
// reported. The block must be above zero, or the loop would not advance.
std::vector<rt::PitchReading> readAll(rt::PitchDetector& detector,
                                      const std::vector<float>& samples, std::size_t block = 512) {
  std::vector<rt::PitchReading> readings;
  for (std::size_t at = 0; at < samples.size(); at += block) {
    detector.feed(samples.data() + at, std::min(block, samples.size() - at),
                  [&](const rt::PitchReading& r) { readings.push_back(r); });
  }
  return readings;
}

// The readings whose stretch lies wholly inside [fromMs, toMs] of the signal.
std::vector<rt::PitchReading> between(const std::vector<rt::PitchReading>& readings, double fromMs,
                                      double toMs) {
  std::vector<rt::PitchReading> out;
  for (const rt::PitchReading& r : readings) {
    // Only timeMs is compared, and both ends count. The window of 2048 frames lasts 42.7 ms at 48
    // kHz, so a start at 80 ms leaves the onset behind.
    if (r.timeMs >= fromMs && r.timeMs <= toMs) out.push_back(r);
  }
  return out;
}

// midi is both the note synthesized and the note expected. The name becomes part of the test's
// name, so it must be unique and hold only letters, digits or underscores.
struct ToneCase {
  const char* name;
  int rate;
  int midi;
  char vowel;  // 0: a pure tone
};

class PitchOfTone : public testing::TestWithParam<ToneCase> {};

TEST_P(PitchOfTone, EveryReadingOfTheSteadyPartNamesTheNote) {
  const ToneCase& c = GetParam();
  std::vector<float> samples;
  if (c.vowel == 0) {
    samples = sine(rt::frequencyOfMidi(c.midi), 0.6, c.rate);
  } else {
    voice::Voice v;
    v.rate = c.rate;
    v.midiNote = c.midi;
    voice::vowelFromLetter(c.vowel, v.vowel);
    v.driftCents = 5;
    v.breath = 0.3;
    samples = voice::sing(v).samples;
  }
  rt::PitchDetector detector(c.rate);
  const auto steady = between(readAll(detector, samples), 80, 500);
  // Without this check an empty stretch would pass, because the loop below would test nothing.
  ASSERT_FALSE(steady.empty());
  for (const rt::PitchReading& r : steady) {
    ASSERT_TRUE(r.voiced) << r.timeMs;
    EXPECT_EQ(r.midiNote, c.midi) << r.timeMs << " ms: " << r.frequencyHz << " Hz";
    // The voice is given drift and breath, so its pitch gets a wider bound than the pure tone's.
    EXPECT_LT(std::abs(r.cents), c.vowel == 0 ? 3 : 10) << r.timeMs;
    EXPECT_GT(r.confidence, 0.8);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PitchOfTone,
    testing::Values(ToneCase{"SineE2", 48000, 40, 0}, ToneCase{"SineA3", 48000, 57, 0},
                    ToneCase{"SineA4", 44100, 69, 0}, ToneCase{"SineC6", 48000, 84, 0},
                    ToneCase{"SineC6At44k", 44100, 84, 0}, ToneCase{"VowelAonE2", 48000, 40, 'a'},
                    ToneCase{"VowelEonG3", 44100, 55, 'e'}, ToneCase{"VowelIonA4", 48000, 69, 'i'},
                    ToneCase{"VowelUonC5", 44100, 72, 'u'}, ToneCase{"VowelOonC6", 48000, 84, 'o'},
                    ToneCase{"SineA3At22k", 22050, 57, 0}, ToneCase{"SineA3At96k", 96000, 57, 0},
                    ToneCase{"SineA3At8k", 8000, 57, 0}),
    [](const testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

TEST(PitchDetector, SilenceZerosNoiseAndBreathAreUnvoiced) {
  const int rate = 48000;
  struct Case {
    const char* name;
    std::vector<float> samples;
  };
  // A deviation of 0.0003 is about 70 dB below full scale, so that case tests the level floor. The
  // two white noises are loud and have to be refused for having no period.
  const std::vector<Case> cases = {
      {"zeros", std::vector<float>(rate, 0.0f)},
      {"hiss below the floor", gaussianNoise(0.0003, 1, rate)},
      {"white noise", gaussianNoise(0.2, 1, rate)},
      {"loud white noise, clipped", gaussianNoise(2.0, 1, rate)},
  };
  for (const Case& c : cases) {
    rt::PitchDetector detector(rate);
    for (const rt::PitchReading& r : readAll(detector, c.samples)) {
      ASSERT_FALSE(r.voiced) << c.name << " at " << r.timeMs << " ms";
      EXPECT_EQ(r.frequencyHz, 0) << c.name;
      EXPECT_EQ(rt::readoutText(r), "") << c.name;
    }
  }
}

TEST(PitchDetector, ClippedAndBrokenSamplesStillReadTheNote) {
  const int rate = 44100;
  std::vector<float> clipped = sine(220, 0.6, rate, 4.0);  // a square wave once clipped
  std::vector<float> broken = sine(220, 0.6, rate);
  // The 26460 samples get 27 NaNs, at 0, 997, 1994 and so on. A full window of 2048 frames holds
  // at least two of them wherever it starts, so no reading can avoid them.
  for (std::size_t i = 0; i < broken.size(); i += 997) broken[i] = std::nanf("");
  broken[5000] = INFINITY;
  broken[9000] = -INFINITY;
  for (const auto* samples : {&clipped, &broken}) {
    rt::PitchDetector detector(rate);
    for (const rt::PitchReading& r : between(readAll(detector, *samples), 80, 500)) {
      ASSERT_TRUE(r.voiced);
      EXPECT_EQ(r.midiNote, 57) << r.frequencyHz;
      EXPECT_TRUE(std::isfinite(r.cents));
    }
  }
}

TEST(PitchDetector, RatesOutOfRangeAreTakenAsTheNearestItHandles) {
  struct Case {
    int asked;
    int taken;
  };
  for (const Case c : {Case{0, 8000}, Case{-44100, 8000}, Case{1000, 8000}, Case{1000000, 192000},
                       Case{192000, 192000}, Case{11025, 11025}}) {
    rt::PitchDetector detector(c.asked);
    EXPECT_EQ(detector.sampleRate(), c.taken) << c.asked;
    EXPECT_GT(detector.hopFrames(), 0u);
    EXPECT_GE(detector.windowFrames(), 2048u);
    // The tone is made at the rate the detector took, not the one asked for. At an asked rate of 0
    // the signal would be empty and give no readings.
    const auto readings = readAll(detector, sine(220, 0.6, detector.sampleRate()));
    ASSERT_FALSE(readings.empty());
    EXPECT_TRUE(readings.back().voiced) << c.asked;
    EXPECT_EQ(readings.back().midiNote, 57) << c.asked;
  }
}

TEST(PitchDetector, WindowHopAndDelayAtTheUsualRates) {
  rt::PitchDetector at48(48000);
  EXPECT_EQ(at48.windowFrames(), 2048u);
  // A hop is 5 ms in whole frames: 240 here, and 220.5 rounded up to 221 at 44.1 kHz. The delay
  // below equals half a window plus a hop, 21.33 + 5 = 26.33 ms.
  EXPECT_EQ(at48.hopFrames(), 240u);
  EXPECT_NEAR(at48.delayMs(), 26.33, 0.01);
  rt::PitchDetector at44(44100);
  EXPECT_EQ(at44.windowFrames(), 2048u);
  EXPECT_EQ(at44.hopFrames(), 221u);
  EXPECT_LE(at44.delayMs(), 30);
}

// A tone whose second harmonic outweighs the rest, as a sung "o" on D4 has with its first
// formant on that harmonic: its lag at half the period already looks periodic, and a detector
// that takes the first strong peak reads it an octave high.
TEST(PitchDetector, OctaveGuardKeepsAStrongSecondHarmonicFromReadingAnOctaveHigh) {
  const int rate = 48000;
  struct Case {
    const char* name;
    std::vector<float> samples;
    int midi;
  };
  voice::Voice o;
  o.rate = rate;
  o.midiNote = 62;
  o.vowel = voice::Vowel::O;
  o.driftCents = 8;
  o.breath = 0.3;
  o.seed = 62 * 7 + 3;
  const std::vector<Case> cases = {
      {"sung o on D4", voice::sing(o).samples, 62},
      // The first and third harmonics 16 dB below the second.
      {"A4 with a weak fundamental", harmonics(440, {0.048, 0.3, 0.048, 0.09}, 0.6, rate), 69},
  };
  for (const Case& c : cases) {
    rt::PitchDetector detector(rate);
    for (const rt::PitchReading& r : between(readAll(detector, c.samples), 80, 500)) {
      ASSERT_TRUE(r.voiced) << c.name;
      ASSERT_EQ(r.midiNote, c.midi) << c.name << " at " << r.timeMs << " ms: " << r.frequencyHz;
    }
  }
}

TEST(PitchDetector, AShortGapIsHeldAndTheEndDoesNotFlicker) {
  const int rate = 48000;
  // In milliseconds: tone to 500, gap to 540, tone to 1040, silence to 1340. The gap's 1920 frames
  // are fewer than the window's 2048, so a full window still holds some tone all through the gap.
  std::vector<float> samples = sine(220, 0.5, rate);
  // A gap of 40 ms, as a consonant makes, then the note again, then silence.
  samples.insert(samples.end(), static_cast<std::size_t>(0.04 * rate), 0.0f);
  const std::vector<float> more = sine(220, 0.5, rate);
  samples.insert(samples.end(), more.begin(), more.end());
  samples.insert(samples.end(), static_cast<std::size_t>(0.3 * rate), 0.0f);
  rt::PitchDetector detector(rate);
  const auto readings = readAll(detector, samples);
  int changes = 0;
  // Two changes together with an unvoiced last reading also mean that the first reading was
  // unvoiced.
  for (std::size_t i = 1; i < readings.size(); ++i) {
    if (readings[i].voiced != readings[i - 1].voiced) ++changes;
    if (readings[i].voiced) {
      EXPECT_EQ(readings[i].midiNote, 57);
    }
  }
  EXPECT_EQ(changes, 2);  // on once, off once: the gap never blanks the readout
  EXPECT_FALSE(readings.back().voiced);
  // The hold keeps the last reading a little past where the sound left the window.
  double lastVoicedMs = 0;
  for (const rt::PitchReading& r : readings) {
    if (r.voiced) lastVoicedMs = r.timeMs;
  }
  EXPECT_GT(lastVoicedMs, 1040 + 20);
  EXPECT_LT(lastVoicedMs, 1040 + 70);
}

TEST(PitchDetector, OneOddReadingIsOutvotedByTheMedian) {
  const int rate = 48000;
  // Two hops of a tone a fifth up in the middle of a steady note: the window hears a mix of
  // both for a while, yet the readout names one note or the other, nothing in between, and
  // the short visit does not move it.
  std::vector<float> samples = sine(220, 0.4, rate);
  // 480 frames at 48 kHz. The tone stops 3.3 cycles in, so the return to 220 Hz brings a jump in
  // the waveform as well as a change of pitch.
  const std::vector<float> blip = sine(330, 0.01, rate);
  samples.insert(samples.end(), blip.begin(), blip.end());
  const std::vector<float> rest = sine(220, 0.4, rate);
  samples.insert(samples.end(), rest.begin(), rest.end());
  rt::PitchDetector detector(rate);
  for (const rt::PitchReading& r : between(readAll(detector, samples), 80, 720)) {
    ASSERT_TRUE(r.voiced) << r.timeMs;
    EXPECT_EQ(r.midiNote, 57) << r.timeMs << " ms: " << r.frequencyHz;
  }
}

TEST(PitchDetector, ANoteChangeInALegatoPhraseIsReadSoonAndThenStaysPut) {
  // Steps up and down of 2 to 7 semitones, 350 ms a note, with vibrato, in capture-sized
  // blocks; the time is that of the samples fed.
  const std::vector<int> notes = {57, 59, 54, 61, 56, 50, 57, 64, 62};
  const double noteMs = 350;
  const double boundMs = 45;  // the whole window alone would need more than 50 ms
  for (const int rate : {48000, 44100}) {
    std::vector<float> samples;
    for (std::size_t i = 0; i < notes.size(); ++i) {
      voice::Voice v;
      v.rate = rate;
      v.midiNote = notes[i];
      v.vowel = voice::kVowels[i % std::size(voice::kVowels)];
      v.seconds = noteMs / 1000;
      v.vibratoCents = 30;
      v.seed = static_cast<std::uint32_t>(i + 1);
      const std::vector<float> sung = voice::sing(v).samples;
      samples.insert(samples.end(), sung.begin(), sung.end());
    }
    rt::PitchDetector detector(rate);
    std::vector<double> namedAfterMs(notes.size(), -1);
    std::size_t fed = 0;
    for (std::size_t at = 0; at < samples.size(); at += 256) {
      const std::size_t block = std::min<std::size_t>(256, samples.size() - at);
      detector.feed(samples.data() + at, block);
      fed += block;
      const double nowMs = static_cast<double>(fed) * 1000 / rate;
      // The time is that of the block's end, so a block across a boundary counts for the new note:
      // at 48 kHz the 66th block ends at 352 ms, 2 ms into note 1. The min keeps the signal's very
      // end, 3150 / 350 = 9, on the last index, 8.
      const auto i = std::min(notes.size() - 1, static_cast<std::size_t>(nowMs / noteMs));
      const rt::PitchReading& r = detector.latest();
      // Until the new note is first named, the old one may stay on the readout and neither branch
      // objects. After that, each voiced reading must name the new note.
      if (namedAfterMs[i] < 0 && r.voiced && r.midiNote == notes[i]) {
        namedAfterMs[i] = nowMs - static_cast<double>(i) * noteMs;
      } else if (namedAfterMs[i] >= 0 && r.voiced) {
        // Once named, the note stays on the readout until the next one is sung.
        EXPECT_EQ(r.midiNote, notes[i])
            << rate << " Hz, note " << i << " at " << nowMs << " ms " << r.cents;
      }
    }
    for (std::size_t i = 1; i < notes.size(); ++i) {
      // The upper bound alone is not enough: a note that was never read keeps its -1, which is
      // below 45.
      EXPECT_GE(namedAfterMs[i], 0) << rate << " Hz, note " << i << " never read";
      EXPECT_LE(namedAfterMs[i], boundMs) << rate << " Hz, note " << i;
    }
  }
}

TEST(PitchDetector, AnyBlockSizeAndAResetGiveTheSameReadings) {
  const int rate = 44100;
  voice::Voice v;
  v.rate = rate;
  v.midiNote = 64;
  v.vibratoCents = 50;
  const std::vector<float> samples = voice::sing(v).samples;
  rt::PitchDetector reference(rate);
  const auto expected = readAll(reference, samples, samples.size());
  for (const std::size_t block : {1u, 7u, 221u, 4096u}) {
    rt::PitchDetector detector(rate);
    // Leaves the detector in a used state: a 500 Hz tone in its history and, as 13230 frames are
    // 59 hops of 221 and 191 over, a hop begun but not finished. A reset that kept either could
    // shift or change the readings.
    readAll(detector, sine(500, 0.3, rate), block);
    detector.reset();
    const auto readings = readAll(detector, samples, block);
    ASSERT_EQ(readings.size(), expected.size()) << block;
    for (std::size_t i = 0; i < readings.size(); ++i) {
      // Compared exactly, so the arithmetic must not depend on where the blocks are cut, not even
      // in the last bit.
      ASSERT_EQ(readings[i].frequencyHz, expected[i].frequencyHz) << block << " at " << i;
      ASSERT_EQ(readings[i].timeMs, expected[i].timeMs) << block << " at " << i;
    }
    EXPECT_EQ(detector.latest().frequencyHz, expected.back().frequencyHz);
  }
  // One reading for each whole hop, counted from the first frame and not from the first full
  // window. Frames left over at the end give none.
  EXPECT_EQ(expected.size(), samples.size() / reference.hopFrames());
}

TEST(NoteNames, BrazilianNamesWithSharpsInThePianosOctaves) {
  struct Case {
    int midi;
    const char* name;
  };
  // The octave is the note number divided by 12, rounded down, less 2: 60 gives 3, 0 gives -2 and
  // 127 gives 8. The tone tests above count one octave higher, so 69 is A4 there and Lá3 here.
  for (const Case c : {Case{60, "Dó3"}, Case{61, "Dó#3"}, Case{62, "Ré3"}, Case{63, "Ré#3"},
                       Case{64, "Mi3"}, Case{65, "Fá3"}, Case{54, "Fá#2"}, Case{67, "Sol3"},
                       Case{68, "Sol#3"}, Case{69, "Lá3"}, Case{70, "Lá#3"}, Case{71, "Si3"},
                       Case{40, "Mi1"}, Case{84, "Dó5"}, Case{0, "Dó-2"}, Case{127, "Sol8"}}) {
    EXPECT_EQ(rt::noteName(c.midi), c.name) << c.midi;
  }
}

TEST(NoteNames, ReadoutShowsTheRoundedCentsWithTheirSign) {
  struct Case {
    int midi;
    double cents;
    const char* text;
  };
  // Rounding can reach 50 without moving to the next note, as 49.6 shows. A value that rounds to
  // zero takes a plus sign, so -0.4 reads +0 and not -0.
  for (const Case c :
       {Case{62, 12.3, "Ré3  +12"}, Case{54, -7.6, "Fá#2  -8"}, Case{69, 0, "Lá3  +0"},
        Case{69, -0.4, "Lá3  +0"}, Case{60, 49.6, "Dó3  +50"}, Case{60, -50, "Dó3  -50"}}) {
    EXPECT_EQ(rt::readoutText(c.midi, c.cents), c.text) << c.midi << " " << c.cents;
  }
  EXPECT_EQ(rt::readoutText(rt::readingOf(440 * std::exp2(0.12 / 12))), "Lá3  +12");
  EXPECT_EQ(rt::readoutText(rt::readingOf(0)), "");
}

TEST(NoteNames, FrequenciesToNotesAndCents) {
  const rt::PitchReading a = rt::readingOf(440);
  EXPECT_TRUE(a.voiced);
  EXPECT_EQ(a.midiNote, 69);
  EXPECT_NEAR(a.cents, 0, 1e-9);
  // The nearest note wins and the cents carry the rest: 61.3 is 61 and 30 cents, while 61.7 is 62
  // less 30 cents.
  const rt::PitchReading high = rt::readingOf(rt::frequencyOfMidi(61.3));
  EXPECT_EQ(high.midiNote, 61);
  EXPECT_NEAR(high.cents, 30, 1e-6);
  const rt::PitchReading low = rt::readingOf(rt::frequencyOfMidi(61.7));
  EXPECT_EQ(low.midiNote, 62);
  EXPECT_NEAR(low.cents, -30, 1e-6);
  // None of these has a finite logarithm, so no note can be worked out from them.
  for (const double hz : {0.0, -3.0, static_cast<double>(NAN), static_cast<double>(INFINITY)}) {
    EXPECT_FALSE(rt::readingOf(hz).voiced) << hz;
  }
}

}  // namespace
