#include "runtime/audio/sample_bank.h"

#include <cmath>
#include <cstdio>

namespace rt {

std::vector<float> monoAtRate(const DecodedSound& sound, int rate) {
  if (sound.channels <= 0 || sound.rate <= 0) return {};
  const std::size_t frames = sound.samples.size() / sound.channels;
  std::vector<float> mono(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0;
    for (int c = 0; c < sound.channels; ++c) sum += sound.samples[f * sound.channels + c];
    mono[f] = sum / static_cast<float>(sound.channels);
  }
  if (sound.rate == rate || frames == 0) return mono;
  const double step = static_cast<double>(sound.rate) / rate;
  const auto outFrames = static_cast<std::size_t>(std::floor((frames - 1) / step)) + 1;
  std::vector<float> out(outFrames);
  for (std::size_t i = 0; i < outFrames; ++i) {
    const double at = i * step;
    const auto f = static_cast<std::size_t>(at);
    const float next = f + 1 < frames ? mono[f + 1] : mono[f];
    out[i] = mono[f] + (next - mono[f]) * static_cast<float>(at - static_cast<double>(f));
  }
  return out;
}

SampleBank::SampleBank(const AudioCodecs& codecs, int rate) : codecs_(codecs), rate_(rate) {}

SampleBank::~SampleBank() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

SampleId SampleBank::add(const std::string& name, const std::string& path) {
  SampleId id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto entry = std::make_unique<Entry>();
    entry->name = name;
    entry->path = path;
    entries_.push_back(std::move(entry));
    id = static_cast<SampleId>(entries_.size() - 1);
    if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
  }
  wake_.notify_one();
  return id;
}

SampleBank::Entry* SampleBank::find(SampleId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (id < 0 || static_cast<std::size_t>(id) >= entries_.size()) return nullptr;
  return entries_[id].get();
}

const SamplePcm* SampleBank::get(SampleId id) {
  Entry* entry = find(id);
  if (!entry) return nullptr;
  decode(*entry);
  return entry->ok ? &entry->pcm : nullptr;
}

std::string SampleBank::name(SampleId id) const {
  const Entry* entry = find(id);
  return entry ? entry->name : std::string();
}

bool SampleBank::ready() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return decoded_.load() == entries_.size();
}

// Whichever thread comes first decodes; the other waits for it inside call_once.
void SampleBank::decode(Entry& entry) {
  std::call_once(entry.once, [&] {
    if (auto sound = codecs_.decodeFile(entry.path))
      entry.pcm = SamplePcm::fromFloat(monoAtRate(*sound, rate_));
    entry.ok = !entry.pcm.frames.empty();
    if (!entry.ok)
      std::fprintf(stderr, "tonvika: the sample %s (%s) could not be decoded\n", entry.name.c_str(),
                   entry.path.c_str());
    ++decoded_;
  });
}

void SampleBank::work() {
  for (;;) {
    Entry* entry = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || nextForWorker_ < entries_.size(); });
      if (stopping_) return;
      entry = entries_[nextForWorker_++].get();
    }
    decode(*entry);
  }
}

}  // namespace rt
