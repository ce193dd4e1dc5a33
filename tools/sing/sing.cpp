// Sings a melody into a mono WAV file with the voice synthesiser: each NOTE is a MIDI number
// (60 is Dó4) or "-" for a rest, with ":SECONDS" to hold it other than 0.6 s.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/sing/voice_synth.h"

namespace {

struct Step {
  bool rest = false;
  double midiNote = 0;
  double seconds = 0.6;
};

// Expects a fresh Step: without a colon the hold keeps its default of 0.6 s. "60:0.25" gives note
// 60 for a quarter of a second, "-:2" a rest of two seconds.
bool parseStep(const std::string& text, Step& step) {
  const std::size_t colon = text.find(':');
  const std::string note = text.substr(0, colon);
  try {
    if (colon != std::string::npos) step.seconds = std::stod(text.substr(colon + 1));
    step.rest = note == "-";
    if (!step.rest) step.midiNote = std::stod(note);
  } catch (const std::exception&) {
    // std::stod throws when the text does not start with a number, as in "" or "do", or when the
    // number does not fit a double.
    return false;
  }
  // A rest passes the note range because its midiNote is still 0. A NaN fails these comparisons
  // and is refused too.
  return step.seconds > 0 && step.seconds <= 600 && step.midiNote >= 0 && step.midiNote <= 127;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Sings a melody into a mono 16-bit WAV file with Tonvika's voice synthesiser."};
  std::string output;
  std::vector<std::string> notes;
  voice::Voice settings;
  std::string vowel = "a";
  double noiseDb = 0;
  double bleedDb = 0;
  app.add_option("-o,--output", output, "the WAV file to write")->required();
  app.add_option("notes", notes, "NOTE[:SECONDS]: a MIDI number (60 = Dó4) or - for a rest")
      ->required();
  app.add_option("--rate", settings.rate, "samples per second")->check(CLI::Range(8000, 192000));
  app.add_option("--vowel", vowel, "a, e, i, o or u")->check(CLI::IsMember({"a", "e", "i", "o", "u"}));
  app.add_option("--vibrato", settings.vibratoCents, "vibrato depth either way, in cents");
  app.add_option("--vibrato-hz", settings.vibratoHz, "vibrato rate");
  app.add_option("--drift", settings.driftCents, "slow wander either way, in cents");
  app.add_option("--breath", settings.breath, "breath noise against the voice (0.3 is light)");
  app.add_option("--noise", noiseDb, "white noise this many dB below the voice (0: none)");
  app.add_option("--bleed", bleedDb,
                 "a plucked major triad an octave below each note, this many dB against the "
                 "voice, e.g. -8 (0: none)");
  app.add_option("--seed", settings.seed, "for the noises");
  CLI11_PARSE(app, argc, argv);
  // The result can be ignored, since the option's check admits just these five letters and the
  // default is one of them.
  voice::vowelFromLetter(vowel[0], settings.vowel);

  std::vector<float> song;
  for (const std::string& text : notes) {
    Step step;
    if (!parseStep(text, step)) {
      std::fprintf(stderr, "sing: %s is no NOTE[:SECONDS]\n", text.c_str());
      return 2;
    }
    // A rest stays this silence. A note replaces it with samples of the same length, because
    // sing() derives its frame count by the same product: 0.5 s at 8000 Hz is 4000.
    std::vector<float> part(static_cast<std::size_t>(step.seconds * settings.rate), 0.0f);
    if (!step.rest) {
      voice::Voice note = settings;
      note.midiNote = step.midiNote;
      note.seconds = step.seconds;
      // Raised after the copy, so each sung note gets its own phases and breath noise, and the
      // white noise below gets a seed that no note used.
      ++settings.seed;
      part = voice::sing(note).samples;
      if (bleedDb != 0) {
        voice::mixIn(part, voice::pluckedTriad(note.rate, note.midiNote - 12, note.seconds, note.seed),
                     bleedDb);
      }
    }
    song.insert(song.end(), part.begin(), part.end());
  }
  // The level is measured over the finished song, so rests lower it; a song of rests alone gets no
  // noise.
  if (noiseDb != 0) voice::addWhiteNoise(song, noiseDb, settings.seed);
  if (!voice::writeWav(output, song, settings.rate)) {
    std::fprintf(stderr, "sing: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
