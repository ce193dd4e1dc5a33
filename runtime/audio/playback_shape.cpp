#include "runtime/audio/playback_shape.h"

#include <cmath>

namespace rt {

// Every turn of a loop is exactly its span long, so the place in it follows from the time.
double PlaybackShape::streamMs(double startMs, double playedMs) const {
  const double at = startMs + playedMs * tempo;
  if (!looped() || at < loopToMs) return at;
  return loopFromMs + std::fmod(at - loopToMs, loopToMs - loopFromMs);
}

}  // namespace rt
