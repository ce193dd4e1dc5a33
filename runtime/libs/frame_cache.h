// Caches of drawn things keep an entry while it is used; what no frame used for keepFrames
// frames is dropped, so memory follows what the screen shows.
#pragma once

#include <cstdint>

namespace rt::libs {

// Entries are values with a `lastUsed` frame number; `gone` can drop entries early.
template <class Map, class Gone>
void dropStale(Map& cache, std::uint64_t frame, int keepFrames, Gone gone) {
  for (auto it = cache.begin(); it != cache.end();) {
    bool stale = frame - it->second.lastUsed > static_cast<std::uint64_t>(keepFrames);
    if (stale || gone(it->second))
      it = cache.erase(it);
    else
      ++it;
  }
}

template <class Map>
void dropStale(Map& cache, std::uint64_t frame, int keepFrames) {
  dropStale(cache, frame, keepFrames, [](const auto&) { return false; });
}

}  // namespace rt::libs
