/*
 * Joins the audio device, the mixer, the loaded samples and the MP3 streams. Bytes fed to a stream
 * wait in its StreamState until pump() decodes a bounded part of them into the StreamPcm that the
 * stream's channels are started on. The engine and the stream's handle share that state, but the
 * handle refers to the Core only weakly, so it may outlive the engine. Destroying a handle marks
 * the state closed, and the next pump() drops it from the list.
 */
#include "runtime/audio_engine.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/mixer.h"
#include "runtime/mixer_control.h"
#include "runtime/sample_bank.h"
#include "runtime/sound_data.h"

namespace rt {
namespace {

double clampVolume(double volume) { return std::clamp(volume, 0.0, 1.0); }

// One MP3 being downloaded and decoded. Shared by its AudioStream and the engine's pump.
struct StreamState {
  explicit StreamState(std::unique_ptr<StreamDecoder> d) : decoder(std::move(d)) {}

  std::shared_ptr<StreamPcm> pcm = std::make_shared<StreamPcm>();
  std::unique_ptr<StreamDecoder> decoder;
  std::string pending;  // arrived, not decoded yet
  std::vector<std::int16_t> decoded;
  // Ids this stream started and still remembers, oldest first.
  std::vector<int> channels;
  bool fedToEnd = false;
  bool downloadFailed = false;
  bool broken = false;
  bool finalized = false;  // no more frames will come
  bool closed = false;     // its AudioStream is gone

  bool failed() const { return downloadFailed || broken; }
  bool complete() const { return finalized && fedToEnd && !failed(); }
  // fedToEnd and downloadFailed exclude each other, as each is set only while this holds.
  bool accepting() const { return !finalized && !fedToEnd && !downloadFailed; }
  // An ended download counts even with nothing pending, because one more decodeSome() is needed to
  // finalize the stream.
  bool decodePending() const { return !closed && !finalized && (!pending.empty() || fedToEnd || downloadFailed); }
  bool owns(int channel) const { return std::find(channels.begin(), channels.end(), channel) != channels.end(); }

  // Decodes at most budget bytes and, once pending is empty, carries out the end of the download.
  // What arrived before a download failed is still decoded. With 10000 bytes pending, the download
  // ended and a budget of 4096, the third call takes the last 1808 and finalizes.
  void decodeSome(std::size_t budget) {
    if (finalized) return;
    const std::size_t n = std::min(budget, pending.size());
    if (n > 0 && !broken) {
      decoded.clear();
      if (!decoder->decode(std::string_view(pending).substr(0, n), decoded)) broken = true;
      pending.erase(0, n);
      keepDecoded();
    }
    // The decoder must not be called again after an error; finalizing at once ensures that through
    // the early return above.
    if (broken) return finalize();
    if (!pending.empty()) return;
    // The decoder's finish() is asked only when the download ended properly, and only once, since
    // finalize() follows in the same call.
    if (fedToEnd && !decoder->finish()) broken = true;
    if (fedToEnd || downloadFailed) finalize();
  }

  void keepDecoded() {
    if (broken || decoded.empty()) return;
    // The decoder knows its format only after the first frames, and the division below needs the
    // channel count: 2304 stereo samples are 1152 frames.
    if (pcm->channels() == 0) pcm->setFormat(decoder->rate(), decoder->channels());
    const auto frames = static_cast<std::int64_t>(decoded.size()) / pcm->channels();
    if (!pcm->append(decoded.data(), frames)) broken = true;  // longer than a stream can hold
  }

  void finalize() {
    finalized = true;
    pending.clear();
    pending.shrink_to_fit();
    pcm->finish();
  }
};

}  // namespace

struct AudioEngine::Core {
  Core(int rate, std::unique_ptr<AudioCodecs> c)
      : codecs(std::move(c)), mixer(rate), samples(*codecs, rate), control(mixer) {}

  // Members are built in this order: samples takes the codecs and control takes the mixer, so
  // those two must be declared first.
  std::unique_ptr<AudioCodecs> codecs;
  Mixer mixer;
  SampleBank samples;
  MixerControl control;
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
    if (state_->accepting()) state_->pending.append(bytes);
  }
  void finishFeeding() override {
    if (state_->accepting()) state_->fedToEnd = true;
  }
  void failFeeding() override {
    if (state_->accepting()) state_->downloadFailed = true;
  }
  bool failed() const override { return state_->failed(); }
  bool complete() const override { return state_->complete(); }

  double decodedLengthMs() const override {
    const StreamPcm& pcm = *state_->pcm;
    return pcm.rate() > 0 ? static_cast<double>(pcm.framesWritten()) * 1000 / pcm.rate() : 0;
  }

  int play(double fromMs, double volume) override {
    const auto core = core_.lock();
    if (!core) return 0;
    forgetOldChannels(core->control);
    const int channel = core->control.startChannel(state_->pcm, std::max(0.0, fromMs), clampVolume(volume));
    state_->channels.push_back(channel);
    return channel;
  }

  void stopChannel(int channel) override {
    if (const auto core = mine(channel)) core->control.stopChannel(channel);
  }
  void setChannelVolume(int channel, double volume) override {
    if (const auto core = mine(channel)) core->control.setChannelVolume(channel, clampVolume(volume));
  }
  double channelPositionMs(int channel) const override {
    const auto core = mine(channel);
    return core ? core->control.channelPositionMs(channel) : 0;
  }
  bool channelEnded(int channel) const override {
    const auto core = mine(channel);
    return core && core->control.channelEnded(channel);
  }

 private:
  // Null for an id this stream did not start or has forgotten, and when the engine is gone;
  // callers then do nothing or answer 0 or false.
  std::shared_ptr<AudioEngine::Core> mine(int channel) const {
    return state_->owns(channel) ? core_.lock() : nullptr;
  }

  // A drag along the player's bar starts a channel at every refresh: of the channels that are
  // over, only the latest are remembered.
  void forgetOldChannels(MixerControl& control) {
    std::vector<int>& channels = state_->channels;
    if (channels.size() < kChannelsRemembered) return;
    // With 64 remembered, the newest 32 stay whatever their state. If 30 of the older 32 are over,
    // those are forgotten and 34 remain, still in the order they were started.
    const auto older = channels.end() - kChannelsRemembered / 2;
    const auto over = std::stable_partition(channels.begin(), older, [&](int c) { return !control.channelOver(c); });
    for (auto it = over; it != older; ++it) control.forgetChannel(*it);
    channels.erase(over, older);
  }

  std::weak_ptr<AudioEngine::Core> core_;
  std::shared_ptr<StreamState> state_;
};

}  // namespace

AudioEngine::AudioEngine(std::unique_ptr<AudioDevice> device, std::unique_ptr<AudioCodecs> codecs)
    : device_(std::move(device)), core_(std::make_shared<Core>(device_->sampleRate(), std::move(codecs))) {
  // The mixer must be fully built before the device gets hold of it.
  device_->start(core_->mixer);
}

// The device is stopped while the mixer it was given still exists.
AudioEngine::~AudioEngine() { device_->stop(); }

SampleId AudioEngine::loadSample(const std::string& name, const std::string& oggPath) {
  return core_->samples.add(name, oggPath);
}

bool AudioEngine::samplesReady() const { return core_->samples.ready(); }

void AudioEngine::playSample(SampleId id, double volume) {
  // An id for which the bank gives no sample is passed over silently. The id also serves as the
  // voice's tag, from which sounding() finds the name.
  if (const SamplePcm* pcm = core_->samples.get(id)) core_->control.startVoice(id, *pcm, clampVolume(volume));
}

void AudioEngine::stopAll() { core_->control.stopAll(); }

std::unique_ptr<AudioStream> AudioEngine::openStream() {
  auto state = std::make_shared<StreamState>(core_->codecs->newStreamDecoder());
  core_->streams.push_back(state);
  return std::make_unique<EngineStream>(core_, std::move(state));
}

void AudioEngine::pump() {
  auto& streams = core_->streams;
  streams.erase(std::remove_if(streams.begin(), streams.end(), [](const auto& s) { return s->closed; }),
                streams.end());
  // The budget applies to each stream separately, so one with much pending does not hold up the
  // others.
  for (const auto& stream : streams) stream->decodeSome(kPumpBytesPerStream);
  core_->control.update();
}

// Tells whether another pump() has stream bytes to decode or an end to carry out; voices and
// channels are not considered.
bool AudioEngine::pumpPending() const {
  const auto& streams = core_->streams;
  return std::any_of(streams.begin(), streams.end(), [](const auto& s) { return s->decodePending(); });
}

SoundReport AudioEngine::sounding() const {
  SoundReport report;
  for (const auto& voice : core_->control.soundingVoices()) {
    report.voices.push_back({core_->samples.name(voice.tag), voice.positionMs});
  }
  for (const auto& channel : core_->control.soundingChannels()) {
    report.channels.push_back({channel.id, channel.positionMs, channel.volume});
  }
  return report;
}

}  // namespace rt
