// How a stream channel plays: the key, the tempo and the A-B loop of a practice audio.
#pragma once

namespace rt {

// How a channel plays its stream: in another key, at another speed, round a loop. The
// default is the stream as it is, which takes the plain path (no stretcher, no loop).
struct PlaybackShape {
  static constexpr int kMinSemitones = -6;
  static constexpr int kMaxSemitones = 6;
  static constexpr double kMinTempo = 0.5;
  static constexpr double kMaxTempo = 1.25;
  // The seam where a loop's end fades into its start, and the shortest loop that is kept.
  static constexpr double kSeamMs = 8;
  static constexpr double kMinLoopMs = 100;

  int semitones = 0;      // the key moved by this many semitones
  double tempo = 1;       // the speed: 0.85 plays a minute of the stream in 70.6 s
  double loopFromMs = 0;  // the loop, when loopToMs is after loopFromMs
  double loopToMs = 0;

  bool looped() const { return loopToMs > loopFromMs; }
  bool stretched() const { return semitones != 0 || tempo != 1; }
  bool plain() const { return !looped() && !stretched(); }
  // Where in the stream a channel is that started at `startMs` and has played `playedMs` of
  // its own output.
  double streamMs(double startMs, double playedMs) const;
};

}  // namespace rt
