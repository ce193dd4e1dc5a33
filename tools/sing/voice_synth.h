// A sung voice made from scratch, with its true pitch beside it: glottal pulses through the
// formants of a vowel, with vibrato, a slow drift and breath noise; and what a practice room
// adds to it (white noise, a plucked chord from the speaker). Everything is seeded, so the
// same settings give the same samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace voice {

enum class Vowel { A, E, I, O, U };
constexpr Vowel kVowels[] = {Vowel::A, Vowel::E, Vowel::I, Vowel::O, Vowel::U};
char vowelLetter(Vowel vowel);
bool vowelFromLetter(char letter, Vowel& vowel);

struct Voice {
  int rate = 48000;
  double midiNote = 69;  // may be fractional
  double seconds = 0.6;
  Vowel vowel = Vowel::A;
  double vibratoCents = 0;  // depth either way
  double vibratoHz = 5.5;
  double driftCents = 0;    // a slow wander either way
  double breath = 0;        // aspiration noise, against the pulses' level
  std::uint32_t seed = 1;
};

struct Sung {
  std::vector<float> samples;  // peak 0.5
  std::vector<float> pitchHz;  // the true pitch at each sample
};

Sung sing(const Voice& voice);

// A major triad plucked on a string (root, major third, fifth), each note starting together,
// peak 0.5.
std::vector<float> pluckedTriad(int rate, double rootMidi, double seconds, std::uint32_t seed);

double rms(const std::vector<float>& samples);
// White noise `snrDb` below the samples' own level.
void addWhiteNoise(std::vector<float>& samples, double snrDb, std::uint32_t seed);
// `other` mixed in at `relativeDb` against the samples' own level (as long as the samples).
void mixIn(std::vector<float>& samples, const std::vector<float>& other, double relativeDb);

// A mono 16-bit WAV file; false when it cannot be written.
bool writeWav(const std::string& path, const std::vector<float>& samples, int rate);

}  // namespace voice
