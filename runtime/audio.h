// Sound as the app sees it, on the event thread: piano samples as independent voices, streamed
// MP3 channels and a stop-all. The mixer behind it runs on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

using SampleId = int;

struct SoundingVoice {
  std::string sample;  // the sample's name, e.g. the key id "C3"
  double positionMs = 0;
};

struct SoundingChannel {
  int channel = 0;
  double positionMs = 0;
  double volume = 1;
};

struct SoundReport {
  std::vector<SoundingVoice> voices;
  std::vector<SoundingChannel> channels;
};

// An MP3 that arrives in pieces and is decoded as it arrives.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  virtual void feed(std::string_view bytes) = 0;  // more of the file
  virtual void finishFeeding() = 0;               // the download is complete
  virtual void failFeeding() = 0;                 // the download failed
  virtual bool failed() const = 0;                // download failed or the data is no MP3
  virtual double decodedLengthMs() const = 0;     // length of what has been decoded so far
  virtual bool complete() const = 0;              // fed to the end and decoded
  // Starts a new channel at `fromMs` with `volume`; returns its id.
  virtual int play(double fromMs, double volume) = 0;
  virtual void stopChannel(int channel) = 0;
  virtual double channelPositionMs(int channel) const = 0;
  // True once the stream is complete and the channel has played all of it.
  virtual bool channelEnded(int channel) const = 0;
};

class Audio {
 public:
  virtual ~Audio() = default;
  // A named sample from an Ogg Vorbis file; decoding may finish later on a worker thread.
  virtual SampleId loadSample(const std::string& name, const std::string& oggPath) = 0;
  // True once every loaded sample is decoded and ready to sound at once.
  virtual bool samplesReady() const = 0;
  virtual void playSample(SampleId id, double volume = 1) = 0;
  // Silences every voice and every channel of the app at the next audio buffer.
  virtual void stopAll() = 0;
  virtual std::unique_ptr<AudioStream> openStream() = 0;
  // Decodes stream data that has arrived (called from the main loop).
  virtual void pump() = 0;
  virtual SoundReport sounding() const = 0;
};

}  // namespace rt
