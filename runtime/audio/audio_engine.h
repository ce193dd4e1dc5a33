// The app's Audio on any device: the mixer pulled by the device, samples decoded by a
// SampleBank, MP3 streams kept compressed and decoded in pump(): once as they arrive, once
// more behind that for the notes of the guide track (in the scan's time that is left), and
// for each channel into a small window ahead of where it plays, so that a channel started
// from a point decodes again from there. Everything here runs on the event thread; only the mixer's
// render runs on the device's thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "runtime/audio/audio.h"
#include "runtime/audio/audio_codecs.h"
#include "runtime/audio/audio_device.h"

namespace rt {

class AudioEngine final : public Audio {
 public:
  // The time one pump() gives the streams' scans (their notes taking what the scans leave of
  // it), then their channels: whatever arrives, the event thread goes on within a few
  // milliseconds, and a scan still runs many times faster than playback. Each scan and each
  // channel moves on by at least one piece per pump.
  static constexpr std::chrono::microseconds kPumpScanTime{2000};
  static constexpr std::chrono::microseconds kPumpDecodeTime{2000};
  // Frames decoded per channel into its window in one pump, and when it starts: many times
  // what plays between two turns of the main loop.
  static constexpr std::int64_t kPumpFramesPerChannel = 16 * 1024;
  static constexpr std::int64_t kFramesAtStart = 8 * 1024;

  AudioEngine(std::unique_ptr<AudioDevice> device, std::unique_ptr<AudioCodecs> codecs);
  // Stops the device first, so that nothing the mixer reads is freed while it runs.
  ~AudioEngine() override;
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  SampleId loadSample(const std::string& name, const std::string& oggPath) override;
  bool samplesReady() const override;
  void playSample(SampleId id, double volume = 1) override;
  void stopAll() override;
  std::unique_ptr<AudioStream> openStream() override;
  void pump() override;
  bool pumpPending() const override;
  SoundReport sounding() const override;
  NoteLane* noteLane() override;

  AudioDevice& device() { return *device_; }

  struct Core;  // shared with the streams, which may outlive the engine

 private:
  std::unique_ptr<AudioDevice> device_;
  std::shared_ptr<Core> core_;
};

}  // namespace rt
