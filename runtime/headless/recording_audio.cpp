/*
 * Records loads, plays and stop-alls in lists and counters, and opens streams that track just
 * their state and channels. The streams share one stop generation with the audio object: stopAll()
 * raises it, and each stream then finds its older channels stopped without being told.
 */
#include "runtime/headless/recording_audio.h"

#include <map>

namespace rt::headless {

namespace {

class RecordingStream : public AudioStream {
 public:
  explicit RecordingStream(std::shared_ptr<int> stopGeneration) : stopGeneration_(std::move(stopGeneration)) {}

  void feed(std::string_view) override {}
  void finishFeeding() override { complete_ = true; }
  void failFeeding() override { failed_ = true; }
  bool failed() const override { return failed_; }
  double decodedLengthMs() const override { return 0; }
  bool complete() const override { return complete_ && !failed_; }
  int play(double, double) override {
    int id = nextChannel_++;
    // Remembering the generation at the start lets a later stop-all be noticed by comparison
    // alone.
    channels_[id] = *stopGeneration_;
    return id;
  }
  void stopChannel(int channel) override { channels_.erase(channel); }
  void setChannelVolume(int, double) override {}
  double channelPositionMs(int) const override { return 0; }
  bool channelEnded(int channel) const override {
    auto found = channels_.find(channel);
    // A channel started in generation 0 counts as stopped once stopAll() makes it 1, just like one
    // erased by stopChannel(). Neither is reported as ended.
    bool stopped = found == channels_.end() || found->second != *stopGeneration_;
    return !stopped && complete();
  }

 private:
  std::shared_ptr<int> stopGeneration_;  // a stop-all silences channels started before it
  std::map<int, int> channels_;          // channel -> stop generation it started in
  bool complete_ = false;
  bool failed_ = false;
  int nextChannel_ = 1;
};

}  // namespace

SampleId RecordingAudio::loadSample(const std::string& name, const std::string& oggPath) {
  loaded_.push_back({name, oggPath});
  // The id is the index in loaded_, so entries must never be removed or reordered.
  return static_cast<SampleId>(loaded_.size() - 1);
}

void RecordingAudio::playSample(SampleId id, double volume) {
  // An unknown id is still recorded as played, with an empty name, but does not join the sounding
  // samples.
  bool known = id >= 0 && static_cast<std::size_t>(id) < loaded_.size();
  std::string name = known ? loaded_[static_cast<std::size_t>(id)].name : std::string();
  played_.push_back({id, name, volume});
  if (known) sounding_.push_back(name);
}

void RecordingAudio::stopAll() {
  ++stopAlls_;
  ++*stopGeneration_;
  sounding_.clear();
}

std::unique_ptr<AudioStream> RecordingAudio::openStream() {
  ++streamsOpened_;
  return std::make_unique<RecordingStream>(stopGeneration_);
}

SoundReport RecordingAudio::sounding() const {
  SoundReport report;
  for (const auto& name : sounding_) report.voices.push_back({name, 0});
  return report;
}

}  // namespace rt::headless
