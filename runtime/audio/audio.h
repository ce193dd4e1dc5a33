// Sound as the app sees it, on the event thread: piano samples as independent voices, streamed
// MP3 channels and a stop-all. The mixer behind it runs on the audio thread; every call here
// returns at once and takes effect at the next audio buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/audio/note_targets.h"
#include "runtime/audio/playback_shape.h"

namespace rt {

using SampleId = int;
class NoteLane;

struct SoundingVoice {
  std::string sample;  // the sample's name, e.g. the key id "C3"
  double positionMs = 0;
};

struct SoundingChannel {
  int channel = 0;
  double positionMs = 0;  // in the stream's own time
  double volume = 1;
  PlaybackShape shape;  // its key, tempo and loop
};

// What sounds now. Voices and channels that were stopped are no longer listed, even while
// their few milliseconds of fade-out still run.
struct SoundReport {
  std::vector<SoundingVoice> voices;
  std::vector<SoundingChannel> channels;
};

// An MP3 that arrives in pieces and is decoded as it arrives (in Audio::pump); it is kept
// compressed, and each channel decodes it again from its own starting point. Channel ids are
// unique for the whole Audio. A stream remembers every channel still playing and at least its
// latest 32 others; a channel it has forgotten reads as position 0, not ended. A stream may
// outlive its Audio; its calls then do nothing.
class AudioStream {
 public:
  // A download longer than this fails as a broken one does (over two hours of a 128 kbit/s
  // MP3), so that an endless answer cannot take the memory.
  static constexpr std::size_t kMaxBytes = 128u << 20;

  virtual ~AudioStream() = default;
  // More of the file; past kMaxBytes the download counts as failed.
  virtual void feed(std::string_view bytes) = 0;
  virtual void finishFeeding() = 0;  // the download is complete
  virtual void failFeeding() = 0;    // the download failed
  // The download failed, or the data is no MP3, is broken or ends inside a frame. What was
  // decoded before still plays.
  virtual bool failed() const = 0;
  virtual double decodedLengthMs() const = 0;  // length of what has been decoded so far
  // The notes of the guide track found so far, in order: pump() runs the pitch detector over
  // the sound in the time its scans leave, a little behind them; a file with no stable notes
  // (speech, noise, a glide) has none.
  virtual const std::vector<NoteSegment>& noteTargets() const = 0;
  // Every note of what will ever decode has been found.
  virtual bool noteTargetsFinished() const = 0;
  virtual bool complete() const = 0;  // fed to the end and all of it decoded
  // The file's bytes it keeps: all that arrived, and of a failed download only those up to
  // its last sound, once the decoding is over.
  virtual std::size_t keptBytes() const = 0;
  // Starts a new channel at `fromMs` with `volume` (1 = full) and returns its id. A channel
  // that catches up with the download waits in silence and goes on when more is decoded. A
  // shaped channel's positions are the stream's own time; a looped one that starts outside
  // its loop (or in its seam) starts at the loop's start. The key and tempo are kept within
  // the shape's limits, and a loop shorter than kMinLoopMs plays as no loop.
  virtual int play(double fromMs, double volume, const PlaybackShape& shape = {}) = 0;
  virtual void stopChannel(int channel) = 0;
  virtual void setChannelVolume(int channel, double volume) = 0;
  // Where the channel is in the stream; after a stop, where it stopped.
  virtual double channelPositionMs(int channel) const = 0;
  // True once the channel has played everything and no more will come: the stream is complete
  // (or failed) and the channel reached its end. A stopped channel has not ended.
  virtual bool channelEnded(int channel) const = 0;
};

class Audio {
 public:
  virtual ~Audio() = default;
  // A named sample from an Ogg Vorbis file, decoded on a worker thread. Returns at once.
  virtual SampleId loadSample(const std::string& name, const std::string& oggPath) = 0;
  // True once every loaded sample is decoded and ready to sound at once.
  virtual bool samplesReady() const = 0;
  // Starts the sample from its beginning as a new voice; a voice already sounding the same
  // sample rings on. A sample the worker has not reached yet is decoded at once (a few ms),
  // so a key never stays silent. A sample whose file could not be decoded stays silent.
  virtual void playSample(SampleId id, double volume = 1) = 0;
  // Silences every voice and every channel of the app at the next audio buffer, with a fade
  // of a few milliseconds so that it does not click.
  virtual void stopAll() = 0;
  virtual std::unique_ptr<AudioStream> openStream() = 0;
  // Decodes stream data that has arrived, a bounded amount per call so that the event
  // thread never stalls, and releases sound data the audio thread is done with. Called from
  // the main loop on every turn.
  virtual void pump() = 0;
  // Whether pump() has arrived data still to decode, or a channel's window to fill ahead of
  // where it plays: the main loop then turns again soon even when nothing else is due.
  virtual bool pumpPending() const = 0;
  virtual SoundReport sounding() const = 0;
  // Where other threads start notes without waiting for the event thread (see NoteLane);
  // null for an Audio without one.
  virtual NoteLane* noteLane() { return nullptr; }
};

}  // namespace rt
