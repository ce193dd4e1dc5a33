/*
 * Loads one sample per key and keeps its id at the key's index.
 */
#include "piano/piano_samples.h"

#include "piano/key_table.h"

namespace tonvika {

static_assert(PianoSamples::kKeys == KeyTable::kKeys, "one sample per key");

PianoSamples::PianoSamples(rt::Audio& audio, const std::string& assetDir) {
  // A table of its own, needed only while the loads are requested.
  KeyTable keys;
  for (const KeyEntry& key : keys.entries()) {
    ids_.at(static_cast<std::size_t>(key.index)) =
        audio.loadSample(key.id, assetDir + "/sounds/piano/" + key.id + ".ogg");
  }
}

}  // namespace tonvika
