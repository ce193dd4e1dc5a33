// The app's samples, decoded on a worker thread in the order they were added, so that they
// are ready before anyone plays them. A sample asked for before the worker got to it is
// decoded at once by the thread that asks (or waited for, when the worker is on it).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/audio/audio.h"
#include "runtime/audio/audio_codecs.h"
#include "runtime/audio/sound_data.h"

namespace rt {

// Mono at `rate`: channels averaged, and the rate changed if needed by the codecs' band-limited
// converter, so that the mixer plays the sample frame by frame.
std::vector<float> monoAtRate(const DecodedSound& sound, int rate, const AudioCodecs& codecs);

class SampleBank {
 public:
  SampleBank(const AudioCodecs& codecs, int rate);
  ~SampleBank();  // the worker finishes the file it is on and stops
  SampleBank(const SampleBank&) = delete;
  SampleBank& operator=(const SampleBank&) = delete;

  SampleId add(const std::string& name, const std::string& path);
  // The decoded sample; null when the id is unknown or its file could not be decoded.
  const SamplePcm* get(SampleId id);
  std::string name(SampleId id) const;
  bool ready() const;  // every sample added so far is decoded (or known to be broken)

 private:
  struct Entry {
    std::string name;
    std::string path;
    std::once_flag once;
    SamplePcm pcm;
    bool ok = false;
  };

  Entry* find(SampleId id) const;
  void decode(Entry& entry);
  void work();

  const AudioCodecs& codecs_;
  int rate_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::unique_ptr<Entry>> entries_;  // guarded by mutex_; entries never move
  std::size_t nextForWorker_ = 0;                // guarded by mutex_
  bool stopping_ = false;                        // guarded by mutex_
  std::atomic<std::size_t> decoded_{0};
  std::thread worker_;
};

}  // namespace rt
