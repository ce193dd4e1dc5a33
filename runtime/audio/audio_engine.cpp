#include "runtime/audio/audio_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/audio/loop_reader.h"
#include "runtime/audio/mixer.h"
#include "runtime/audio/mixer_control.h"
#include "runtime/audio/note_lane.h"
#include "runtime/audio/note_targets.h"
#include "runtime/audio/sample_bank.h"
#include "runtime/audio/sound_data.h"
#include "runtime/audio/stream_resampler.h"
#include "runtime/audio/time_stretcher.h"

namespace rt {
namespace {

using WorkClock = std::chrono::steady_clock;

double clampVolume(double volume) { return std::clamp(volume, 0.0, 1.0); }

// The shape within its limits, its loop in order; a loop too short to hear as one is none.
PlaybackShape clampShape(PlaybackShape shape) {
  shape.semitones =
      std::clamp(shape.semitones, PlaybackShape::kMinSemitones, PlaybackShape::kMaxSemitones);
  shape.tempo = std::clamp(shape.tempo, PlaybackShape::kMinTempo, PlaybackShape::kMaxTempo);
  if (shape.loopToMs < shape.loopFromMs) std::swap(shape.loopFromMs, shape.loopToMs);
  shape.loopFromMs = std::max(0.0, shape.loopFromMs);
  if (shape.loopToMs - shape.loopFromMs < PlaybackShape::kMinLoopMs) {
    shape.loopFromMs = shape.loopToMs = 0;
  }
  return shape;
}

// A file as it arrives, kept compressed in pieces that never move: a long download is not
// copied again as it grows.
class CompressedFile {
 public:
  static constexpr std::size_t kPieceBytes = 64 * 1024;

  void append(std::string_view bytes) {
    while (!bytes.empty()) {
      if (pieces_.empty() || pieces_.back().size() == kPieceBytes) {
        pieces_.emplace_back();
        pieces_.back().reserve(kPieceBytes);
      }
      std::string& last = pieces_.back();
      const std::size_t n = std::min(bytes.size(), kPieceBytes - last.size());
      last.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
      size_ += n;
    }
  }
  std::size_t size() const { return size_; }
  // Lets go of everything past the first `bytes`.
  void keepFirst(std::size_t bytes) {
    if (bytes >= size_) return;
    pieces_.resize((bytes + kPieceBytes - 1) / kPieceBytes);
    pieces_.shrink_to_fit();
    if (!pieces_.empty()) pieces_.back().resize(bytes - (pieces_.size() - 1) * kPieceBytes);
    size_ = bytes;
  }
  // Up to `max` bytes from `offset`, within one piece.
  std::string_view at(std::size_t offset, std::size_t max) const {
    if (offset >= size_) return {};
    const std::string& piece = pieces_[offset / kPieceBytes];
    return std::string_view(piece).substr(offset % kPieceBytes, max);
  }

 private:
  std::vector<std::string> pieces_;
  std::size_t size_ = 0;
};

// Where a shaped channel started, and how it plays: its positions in the stream's time.
struct ShapedStart {
  double startMs = 0;
  PlaybackShape shape;
};

// One channel's decoding: its reader fills its window ahead of where the mixer plays, through
// a stretcher when the channel plays in another key or at another tempo, and a converter to
// the mixer's rate.
struct ChannelFeed {
  int id = 0;
  double fromMs = 0;
  PlaybackShape shape;
  std::shared_ptr<ChannelPcm> window = std::make_shared<ChannelPcm>();
  std::unique_ptr<StreamReader> reader;        // made once the stream's format is known
  std::unique_ptr<TimeStretcher> stretcher;    // made with the reader, for a shaped channel
  std::unique_ptr<StreamResampler> resampler;  // made with the reader
  bool readerEnded = false;                    // the reader gives no more frames
  std::size_t starvedAt = SIZE_MAX;  // the file's size when the reader last ran out of bytes
};

// One MP3 being downloaded. Its bytes are kept compressed; a scan decodes them once as they
// arrive, for the length, the format, the frame index and the data's soundness, the notes of
// the guide track are found behind it, and every channel decodes them again from its own
// starting point.
struct StreamState {
  static constexpr std::size_t kFeedBytes = 4096;
  static constexpr std::int64_t kReadFrames = 4096;     // stream frames a reader gives at a time
  static constexpr std::int64_t kStretchFrames = 1024;  // read at a time for a stretcher
  // Frames the notes' reader decodes and the note tracker goes through between two looks at
  // the clock.
  static constexpr std::int64_t kNoteFrames = 1024;

  StreamState(std::shared_ptr<const AudioCodecs> c, int mixerRate)
      : codecs(std::move(c)), outputRate(mixerRate), scan(codecs->newStreamDecoder()) {}

  std::shared_ptr<const AudioCodecs> codecs;
  int outputRate;  // the mixer's
  std::unique_ptr<StreamDecoder> scan;
  CompressedFile file;
  std::size_t scanned = 0;   // bytes the scan has decoded
  std::size_t soundEnd = 0;  // bytes up to the end of the last piece that gave sound
  std::int64_t scannedFrames = 0;
  int rate = 0;
  std::vector<std::int16_t> scratch;
  std::vector<std::int16_t> converted;
  std::vector<std::int16_t> unstretched;
  std::optional<NoteTracker> notes;  // once the format is known
  std::unique_ptr<StreamReader> notesReader;
  std::vector<std::int16_t> notePcm;
  std::size_t notesStarvedAt = SIZE_MAX;  // the file's size when the notes' reader ran out
  bool notesFinished = false;
  const std::vector<NoteSegment> noNotes;
  std::vector<int> channels;
  std::map<int, ShapedStart> shaped;  // where the shaped channels started, and how
  std::vector<ChannelFeed> feeds;     // the channels still decoding
  bool fedToEnd = false;
  bool downloadFailed = false;
  bool broken = false;
  bool finalized = false;  // the scan is over: no more frames will come
  bool closed = false;     // its AudioStream is gone

  bool failed() const { return downloadFailed || broken; }
  bool complete() const { return finalized && fedToEnd && !failed(); }
  bool accepting() const { return !finalized && !fedToEnd && !downloadFailed; }
  bool ended() const { return fedToEnd || downloadFailed || broken; }
  // The bytes that decode: the scan found the rest broken (and a failed file keeps no more).
  std::size_t usableBytes() const { return broken ? std::min(scanned, file.size()) : file.size(); }
  bool scanPending() const { return !finalized && (scanned < file.size() || ended()); }
  // A stream that never decoded has no notes to find.
  bool notesPending() const {
    if (notesFinished) return false;
    if (rate == 0) return finalized;
    return notesStarvedAt != file.size() || finalized;
  }
  const std::vector<NoteSegment>& noteTargets() const {
    return notes ? notes->segments() : noNotes;
  }
  // A window drains while its channel plays: a channel with frames still to come keeps the
  // main loop turning, unless it waits for the download.
  bool decodePending() const {
    return !closed && (scanPending() || notesPending() ||
                       std::any_of(feeds.begin(), feeds.end(), [this](const ChannelFeed& f) {
                         return f.starvedAt != file.size() || ended();
                       }));
  }
  bool owns(int channel) const {
    return std::find(channels.begin(), channels.end(), channel) != channels.end();
  }

  // Decodes pieces of what has arrived until `until`, at least one.
  void scanSome(WorkClock::time_point until) {
    for (bool first = true; !finalized && !broken && scanned < file.size(); first = false) {
      if (!first && WorkClock::now() >= until) return;
      const std::string_view bytes = file.at(scanned, kFeedBytes);
      scratch.clear();
      if (!scan->decode(bytes, scratch)) broken = true;
      if (rate == 0 && !scratch.empty()) rate = scan->rate();
      if (rate > 0) scannedFrames += static_cast<std::int64_t>(scratch.size()) / scan->channels();
      scanned += bytes.size();
      if (!scratch.empty()) soundEnd = scanned;
    }
    if (finalized || (!broken && scanned < file.size())) return;
    if (fedToEnd && !broken && !scan->finish()) broken = true;
    if (ended()) finalized = true;
    // Past its last sound a failed file gives none: an endless answer of no sound (up to the
    // download's cap) is not held on to while the player shows its failure.
    if (finalized && failed()) file.keepFirst(soundEnd);
  }

  // The notes follow the scan with a reader of their own, in the time the scans leave of
  // theirs: the length and the channels never wait for them, and they hold one piece of
  // sound at a time.
  void findNotes(WorkClock::time_point until) {
    while (notesPending() && WorkClock::now() < until) {
      if (rate == 0) return finishNotes();  // the stream ended without a sound
      if (!notes) {
        notes.emplace(rate, scan->channels());
        notesReader = scan->readerFrom(0);
      }
      notePcm.clear();
      const std::int64_t frames = notesReader->read(kNoteFrames, notePcm);
      if (frames > 0) {
        notes->add(notePcm.data(), frames);
        notes->analyse(static_cast<std::size_t>(frames));
      } else if (frames < 0 || !feedNotes()) {
        if (frames < 0 || finalized) finishNotes();
        return;
      }
    }
  }

  // More bytes for the notes' reader; false when there are none yet or none will come.
  bool feedNotes() {
    const auto offset = static_cast<std::size_t>(notesReader->inputOffset());
    if (offset >= usableBytes()) {
      notesStarvedAt = file.size();
      return false;
    }
    if (!notesReader->feed(file.at(offset, std::min(kFeedBytes, usableBytes() - offset)))) {
      finishNotes();
      return false;
    }
    return true;
  }

  void finishNotes() {
    if (notes) notes->finish();
    notesFinished = true;
  }

  // Fills the windows of the channels that still decode, up to `budget` frames each and until
  // `until`; a channel that is over, or whose window has every frame it will get, stops
  // decoding.
  void decodeChannels(MixerControl& control, std::int64_t budget, WorkClock::time_point until) {
    for (ChannelFeed& feed : feeds) fill(feed, budget, until);
    feeds.erase(std::remove_if(feeds.begin(), feeds.end(),
                               [&](const ChannelFeed& f) {
                                 return f.window->finished() || control.channelOver(f.id);
                               }),
                feeds.end());
  }

  // At least one step, whatever the time. The budget counts frames at the mixer's rate.
  void fill(ChannelFeed& feed, std::int64_t budget,
            WorkClock::time_point until = WorkClock::time_point::max()) {
    if (feed.window->finished() || !startReader(feed)) return;
    for (bool first = true; budget > 0 && feed.window->room() > 0; first = false) {
      if (!first && WorkClock::now() >= until) return;
      const bool more =
          feed.readerEnded || feed.resampler->pendingFrames() >= kReadFrames || readSome(feed);
      converted.clear();
      const std::int64_t made =
          feed.resampler->pull(std::min(budget, feed.window->room()), feed.readerEnded, converted);
      feed.window->append(converted.data(), made);
      budget -= made;
      if (feed.readerEnded && feed.resampler->drained()) return feed.window->finish();
      if (!more) return;  // waits for the download
    }
  }

  // The reader starts once the scan knows the format; a stream that never decodes ends its
  // channels with nothing.
  bool startReader(ChannelFeed& feed) {
    if (feed.reader) return true;
    if (rate == 0) {
      if (finalized) feed.window->finish();
      return false;
    }
    const int channelCount = scan->channels();
    std::int64_t from = std::llround(feed.fromMs * rate / 1000);
    if (feed.shape.stretched()) {
      feed.stretcher = std::make_unique<TimeStretcher>(rate, channelCount, feed.shape.semitones,
                                                       feed.shape.tempo);
      // the sound before the starting point primes the stretcher, silence where there is none
      from -= feed.stretcher->startPad();
      const std::vector<std::int16_t> silence(
          static_cast<std::size_t>(std::max<std::int64_t>(0, -from) * channelCount), 0);
      feed.stretcher->push(silence.data(), -std::min<std::int64_t>(0, from));
      from = std::max<std::int64_t>(0, from);
    }
    feed.reader = feed.shape.looped() ? loopReader(feed.shape, from) : scan->readerFrom(from);
    feed.resampler = std::make_unique<StreamResampler>(
        rate == outputRate ? nullptr : codecs->newRateConverter(channelCount, rate, outputRate),
        channelCount);
    feed.window->setFormat(outputRate, channelCount);
    return true;
  }

  std::unique_ptr<StreamReader> loopReader(const PlaybackShape& shape, std::int64_t from) const {
    const auto frameAt = [this](double ms) { return std::llround(ms * rate / 1000); };
    const StreamDecoder& decoder = *scan;
    return std::make_unique<LoopReader>(
        [&decoder](std::int64_t frame) { return decoder.readerFrom(frame); }, scan->channels(),
        frameAt(shape.loopFromMs), frameAt(shape.loopToMs), from, frameAt(PlaybackShape::kSeamMs));
  }

  // More frames from the reader (through the stretcher of a shaped channel), or more bytes for
  // it. False when there are none yet.
  bool readSome(ChannelFeed& feed) {
    scratch.clear();
    const std::int64_t frames =
        feed.stretcher ? stretchSome(feed, kReadFrames) : feed.reader->read(kReadFrames, scratch);
    if (frames < 0) feed.readerEnded = true;
    if (frames > 0) feed.resampler->push(scratch.data(), frames);
    return frames != 0 || feedReader(feed) || feed.readerEnded;
  }

  // Up to `want` stretched frames into the scratch, as a reader gives them: 0 when the reader
  // waits for bytes, -1 once everything has come out.
  std::int64_t stretchSome(ChannelFeed& feed, std::int64_t want) {
    TimeStretcher& stretcher = *feed.stretcher;
    while (stretcher.ready() < want && !stretcher.finished()) {
      unstretched.clear();
      const std::int64_t n = feed.reader->read(kStretchFrames, unstretched);
      if (n > 0) {
        stretcher.push(unstretched.data(), n);
      } else if (n < 0 || sourceOver(feed)) {
        stretcher.finish();
      } else if (stretcher.ready() == 0) {
        return 0;
      } else {
        break;
      }
    }
    const std::int64_t frames = stretcher.pull(want, scratch);
    return frames > 0 || !stretcher.drained() ? frames : -1;
  }

  // Every byte the channel's reader will get, it has had.
  bool sourceOver(const ChannelFeed& feed) const {
    return ended() && static_cast<std::size_t>(feed.reader->inputOffset()) >= usableBytes();
  }

  // More bytes for the reader. False when there are none yet, or none will ever come.
  bool feedReader(ChannelFeed& feed) {
    const auto offset = static_cast<std::size_t>(feed.reader->inputOffset());
    if (offset < usableBytes()) {
      const std::string_view bytes = file.at(offset, std::min(kFeedBytes, usableBytes() - offset));
      if (!feed.reader->feed(bytes)) feed.readerEnded = true;
      return !feed.readerEnded;
    }
    if (ended()) {
      feed.readerEnded = true;
    } else {
      feed.starvedAt = file.size();
    }
    return false;
  }
};

}  // namespace

struct AudioEngine::Core {
  Core(int rate, std::unique_ptr<AudioCodecs> c)
      : codecs(std::move(c)),
        mixer(rate),
        samples(*codecs, rate),
        control(mixer),
        lane(mixer, control, samples) {}

  std::shared_ptr<const AudioCodecs> codecs;  // shared with the streams
  Mixer mixer;
  SampleBank samples;
  MixerControl control;
  NoteLane lane;
  std::vector<std::shared_ptr<StreamState>> streams;
};

namespace {

class EngineStream final : public AudioStream {
 public:
  static constexpr std::size_t kChannelsRemembered = 64;

  EngineStream(std::weak_ptr<AudioEngine::Core> core, std::shared_ptr<StreamState> state)
      : core_(std::move(core)), state_(std::move(state)) {}

  ~EngineStream() override {
    if (const auto core = core_.lock()) {
      for (const int channel : state_->channels) core->control.forgetChannel(channel);
    }
    state_->closed = true;
  }

  void feed(std::string_view bytes) override {
    if (!state_->accepting()) return;
    if (state_->file.size() + bytes.size() > kMaxBytes) {
      state_->downloadFailed = true;
      return;
    }
    state_->file.append(bytes);
  }
  void finishFeeding() override {
    if (state_->accepting()) state_->fedToEnd = true;
  }
  void failFeeding() override {
    if (state_->accepting()) state_->downloadFailed = true;
  }
  bool failed() const override { return state_->failed(); }
  bool complete() const override { return state_->complete(); }
  std::size_t keptBytes() const override { return state_->file.size(); }

  const std::vector<NoteSegment>& noteTargets() const override { return state_->noteTargets(); }
  bool noteTargetsFinished() const override { return state_->notesFinished; }

  double decodedLengthMs() const override {
    const StreamState& s = *state_;
    return s.rate > 0 ? static_cast<double>(s.scannedFrames) * 1000 / s.rate : 0;
  }

  int play(double fromMs, double volume, const PlaybackShape& shape) override {
    const auto core = core_.lock();
    if (!core) return 0;
    forgetOldChannels(core->control);
    ChannelFeed feed;
    feed.shape = clampShape(shape);
    feed.fromMs = std::max(0.0, fromMs);
    if (feed.shape.looped() && (feed.fromMs < feed.shape.loopFromMs ||
                                feed.fromMs >= feed.shape.loopToMs - PlaybackShape::kSeamMs)) {
      feed.fromMs = feed.shape.loopFromMs;
    }
    feed.id = core->control.startChannel(feed.window, feed.fromMs, clampVolume(volume));
    state_->channels.push_back(feed.id);
    if (!feed.shape.plain()) state_->shaped[feed.id] = {feed.fromMs, feed.shape};
    state_->fill(feed, AudioEngine::kFramesAtStart);  // sounds from the next buffer on
    state_->feeds.push_back(std::move(feed));
    return state_->channels.back();
  }

  void stopChannel(int channel) override {
    if (const auto core = mine(channel)) core->control.stopChannel(channel);
  }
  void setChannelVolume(int channel, double volume) override {
    if (const auto core = mine(channel))
      core->control.setChannelVolume(channel, clampVolume(volume));
  }
  double channelPositionMs(int channel) const override {
    const auto core = mine(channel);
    if (!core) return 0;
    const double position = core->control.channelPositionMs(channel);
    const auto shaped = state_->shaped.find(channel);
    if (shaped == state_->shaped.end()) return position;
    const ShapedStart& start = shaped->second;
    return start.shape.streamMs(start.startMs, position - start.startMs);
  }
  bool channelEnded(int channel) const override {
    const auto core = mine(channel);
    return core && core->control.channelEnded(channel);
  }

 private:
  std::shared_ptr<AudioEngine::Core> mine(int channel) const {
    return state_->owns(channel) ? core_.lock() : nullptr;
  }

  // A drag along the player's bar starts a channel at every refresh: of the channels that are
  // over, only the latest are remembered.
  void forgetOldChannels(MixerControl& control) {
    std::vector<int>& channels = state_->channels;
    if (channels.size() < kChannelsRemembered) return;
    const auto older = channels.end() - kChannelsRemembered / 2;
    const auto over = std::stable_partition(channels.begin(), older,
                                            [&](int c) { return !control.channelOver(c); });
    for (auto it = over; it != older; ++it) {
      control.forgetChannel(*it);
      state_->shaped.erase(*it);
    }
    channels.erase(over, older);
  }

  std::weak_ptr<AudioEngine::Core> core_;
  std::shared_ptr<StreamState> state_;
};

}  // namespace

AudioEngine::AudioEngine(std::unique_ptr<AudioDevice> device, std::unique_ptr<AudioCodecs> codecs)
    : device_(std::move(device)),
      core_(std::make_shared<Core>(device_->sampleRate(), std::move(codecs))) {
  device_->start(core_->mixer);
}

AudioEngine::~AudioEngine() { device_->stop(); }

SampleId AudioEngine::loadSample(const std::string& name, const std::string& oggPath) {
  return core_->samples.add(name, oggPath);
}

bool AudioEngine::samplesReady() const { return core_->samples.ready(); }

void AudioEngine::playSample(SampleId id, double volume) {
  if (const SamplePcm* pcm = core_->samples.get(id))
    core_->control.startVoice(id, *pcm, clampVolume(volume));
}

void AudioEngine::stopAll() { core_->lane.stopAll(); }

NoteLane* AudioEngine::noteLane() { return &core_->lane; }

std::unique_ptr<AudioStream> AudioEngine::openStream() {
  auto state = std::make_shared<StreamState>(core_->codecs, core_->mixer.sampleRate());
  core_->streams.push_back(state);
  return std::make_unique<EngineStream>(core_, std::move(state));
}

void AudioEngine::pump() {
  auto& streams = core_->streams;
  streams.erase(
      std::remove_if(streams.begin(), streams.end(), [](const auto& s) { return s->closed; }),
      streams.end());
  const WorkClock::time_point start = WorkClock::now();
  for (const auto& stream : streams) stream->scanSome(start + kPumpScanTime);
  for (const auto& stream : streams) stream->findNotes(start + kPumpScanTime);
  for (const auto& stream : streams) {
    stream->decodeChannels(core_->control, kPumpFramesPerChannel,
                           start + kPumpScanTime + kPumpDecodeTime);
  }
  core_->control.update();
}

bool AudioEngine::pumpPending() const {
  const auto& streams = core_->streams;
  return std::any_of(streams.begin(), streams.end(),
                     [](const auto& s) { return s->decodePending(); });
}

SoundReport AudioEngine::sounding() const {
  SoundReport report;
  for (const auto& voice : core_->control.soundingVoices()) {
    report.voices.push_back({core_->samples.name(voice.tag), voice.positionMs});
  }
  for (const auto& channel : core_->control.soundingChannels()) {
    SoundingChannel sounding{channel.id, channel.positionMs, channel.volume, {}};
    for (const auto& stream : core_->streams) {
      const auto shaped = stream->shaped.find(channel.id);
      if (shaped == stream->shaped.end()) continue;
      sounding.shape = shaped->second.shape;
      sounding.positionMs = sounding.shape.streamMs(shaped->second.startMs,
                                                    channel.positionMs - shaped->second.startMs);
    }
    report.channels.push_back(sounding);
  }
  return report;
}

}  // namespace rt
