// Sound for tests that want no mixer at all (the Harness runs the real one on a virtual
// device): it records what the app asked for. Nothing is decoded, so streams have no length
// and a channel has played all of a stream as soon as its download is complete.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/audio.h"

namespace rt::headless {

class RecordingAudio : public Audio {
 public:
  struct Loaded {
    std::string name;
    std::string path;
  };
  struct Played {
    SampleId id = 0;
    std::string name;
    double volume = 1;
  };

  SampleId loadSample(const std::string& name, const std::string& oggPath) override;
  bool samplesReady() const override { return true; }
  void playSample(SampleId id, double volume = 1) override;
  void stopAll() override;
  std::unique_ptr<AudioStream> openStream() override;
  void pump() override {}
  // The samples played since the last stop-all (at position 0: no time passes here).
  SoundReport sounding() const override;

  const std::vector<Loaded>& loaded() const { return loaded_; }
  const std::vector<Played>& played() const { return played_; }
  int stopAllCount() const { return stopAlls_; }
  int streamsOpened() const { return streamsOpened_; }

 private:
  std::vector<Loaded> loaded_;
  std::vector<Played> played_;
  std::vector<std::string> sounding_;
  int stopAlls_ = 0;
  int streamsOpened_ = 0;
  std::shared_ptr<int> stopGeneration_ = std::make_shared<int>(0);
};

}  // namespace rt::headless
