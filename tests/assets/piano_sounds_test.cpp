// assets/sounds/piano: the committed piano samples.
// One per key C1 .. B5, each at its key's pitch (key index i is MIDI note 36 + i, so C3 is
// middle C and A3 is 440 Hz), mono, about 3 s, one loudness.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/audio/sample_bank.h"
#include "runtime/libs/mpg123_vorbis_codecs.h"

#include "tests/support/audio_support.h"

namespace {

constexpr int kRate = 48000;

std::string keyId(int index) {
  static const char* const names[] = {"C",  "CS", "D",  "DS", "E",  "F",
                                      "FS", "G",  "GS", "A",  "AS", "B"};
  const std::string n = names[index % 12];
  return n.substr(0, 1) + std::to_string(index / 12 + 1) + n.substr(1);
}

double frequencyOfKey(int index) { return 440.0 * std::pow(2.0, (36 + index - 69) / 12.0); }

// Power of one frequency in the signal (Goertzel).
double power(const std::vector<float>& x, double frequency) {
  const double c = 2 * std::cos(2 * M_PI * frequency / kRate);
  double s1 = 0;
  double s2 = 0;
  for (const float v : x) {
    const double s = v + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The strongest power within a fifth of a semitone of `frequency`: a piano's partials sit
// a little off the exact multiples, and a soundfont's keys a few cents off their pitch.
double bandPower(const std::vector<float>& x, double frequency) {
  double best = 0;
  for (int cents = -20; cents <= 20; cents += 10)
    best = std::max(best, power(x, frequency * std::pow(2.0, cents / 1200.0)));
  return best;
}

// Energy of a harmonic series: the first four partials of `f0`, each moved by `shift` x f0.
double harmonics(const std::vector<float>& x, double f0, double shift = 0) {
  double sum = 0;
  for (int k = 1; k <= 4; ++k) sum += bandPower(x, f0 * (k + shift));
  return sum;
}

double rmsDb(const std::vector<float>& x, std::size_t frames) {
  double sum = 0;
  for (std::size_t i = 0; i < frames; ++i) sum += double{x[i]} * x[i];
  return 10 * std::log10(sum / frames);
}

TEST(PianoAssets, KeyIdsRunFromC1ToB5) {
  EXPECT_EQ(keyId(0), "C1");
  EXPECT_EQ(keyId(1), "C1S");
  EXPECT_EQ(keyId(24), "C3");
  EXPECT_EQ(keyId(33), "A3");
  EXPECT_EQ(keyId(59), "B5");
  EXPECT_NEAR(frequencyOfKey(24), 261.63, 0.01);
  EXPECT_NEAR(frequencyOfKey(33), 440.0, 1e-9);
}

TEST(PianoAssets, EveryKeyHasItsPitchLengthAndLoudness) {
  const rt::libs::Mpg123VorbisCodecs codecs;
  for (int index = 0; index < 60; ++index) {
    const std::string key = keyId(index);
    SCOPED_TRACE(key);
    const auto sound = codecs.decodeFile(audio_test::pianoSample(key));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->channels, 1);
    EXPECT_EQ(sound->rate, kRate);
    const std::vector<float> mono = rt::monoAtRate(*sound, kRate, codecs);
    EXPECT_NEAR(mono.size() / double{kRate}, 3.0, 0.05);
    EXPECT_NEAR(rmsDb(mono, kRate / 4), -20, 2.5);  // the attack's loudness

    // A stretch of the note under a Hann window, long enough to tell the key from its
    // neighbours a semitone away (a second at C1, less higher up).
    const double f0 = frequencyOfKey(index);
    const double semitone = f0 * (std::pow(2.0, 1 / 12.0) - 1);
    const auto frames = static_cast<std::size_t>(kRate * std::clamp(4 / semitone, 0.1, 1.0));
    std::vector<float> tone(mono.begin() + kRate / 10, mono.begin() + kRate / 10 + frames);
    for (std::size_t i = 0; i < tone.size(); ++i) {
      tone[i] *= static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / tone.size()));
    }
    const double atPitch = harmonics(tone, f0);
    EXPECT_GT(atPitch, 10 * harmonics(tone, f0 * std::pow(2.0, 1 / 12.0))) << "a semitone sharp";
    EXPECT_GT(atPitch, 10 * harmonics(tone, f0 * std::pow(2.0, -1 / 12.0))) << "a semitone flat";
    EXPECT_GT(atPitch, 10 * harmonics(tone, f0, -0.5)) << "an octave low";
    const double odd = bandPower(tone, f0) + bandPower(tone, 3 * f0);
    const double even = bandPower(tone, 2 * f0) + bandPower(tone, 4 * f0);
    EXPECT_GT(odd, 0.1 * even) << "an octave high";
  }
}

TEST(PianoAssets, ChangingTheRateKeepsTheLength) {
  rt::DecodedSound stereo;
  stereo.rate = 44100;
  stereo.channels = 2;
  for (int i = 0; i < 44100; ++i) {
    stereo.samples.push_back(0.5f);
    stereo.samples.push_back(-0.1f);
  }
  const rt::libs::Mpg123VorbisCodecs codecs;
  const std::vector<float> mono = rt::monoAtRate(stereo, kRate, codecs);
  EXPECT_NEAR(static_cast<double>(mono.size()), kRate, 2);
  // the band-limited filter rings for a few hundred frames at the sound's sudden ends
  for (std::size_t i = 500; i + 500 < mono.size(); ++i) ASSERT_NEAR(mono[i], 0.2f, 1e-4f) << i;
}

}  // namespace
