/*
 * Turns sound files into mono 16-bit samples, each decoded at most once and kept as long as the
 * bank. add() queues an entry for the worker, while get() decodes on its caller's thread; both go
 * through decode(), where the entry's once_flag lets one of them do the work. The mutex covers the
 * list, the worker's position and the stop flag but no decoding, so a long file does not hold up
 * add() or a lookup.
 */
#include "runtime/audio/sample_bank.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace rt {

namespace {

// The whole sound through the converter at once; what its filter holds comes out at the end.
std::vector<float> convertWhole(const std::vector<float>& mono, int fromRate, int toRate,
                                const AudioCodecs& codecs) {
  const auto converter = codecs.newRateConverter(1, fromRate, toRate);
  // 100 frames from 44100 to 48000 come to 108.8, so 109, plus 64 to spare.
  const auto expected =
      static_cast<std::int64_t>(std::ceil(static_cast<double>(mono.size()) * toRate / fromRate));
  std::vector<float> out(static_cast<std::size_t>(expected) + 64);
  std::int64_t used = 0;
  std::int64_t made = 0;
  for (;;) {
    // A call that makes nothing is taken as the end, so a full buffer must grow first or the sound
    // would be cut there.
    if (made == static_cast<std::int64_t>(out.size())) out.resize(out.size() * 2);
    const RateConverter::Done done =
        converter->convert(mono.data() + used, static_cast<std::int64_t>(mono.size()) - used,
                           out.data() + made, static_cast<std::int64_t>(out.size()) - made, true);
    used += done.used;
    made += done.made;
    if (done.made == 0) break;
  }
  out.resize(static_cast<std::size_t>(made));
  return out;
}

}  // namespace

std::vector<float> monoAtRate(const DecodedSound& sound, int rate, const AudioCodecs& codecs) {
  if (sound.channels <= 0 || sound.rate <= 0) return {};
  const std::size_t frames = sound.samples.size() / sound.channels;
  std::vector<float> mono(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0;
    for (int c = 0; c < sound.channels; ++c) sum += sound.samples[f * sound.channels + c];
    mono[f] = sum / static_cast<float>(sound.channels);
  }
  if (sound.rate == rate || frames == 0) return mono;
  return convertWhole(mono, sound.rate, rate, codecs);
}

SampleBank::SampleBank(const AudioCodecs& codecs, int rate) : codecs_(codecs), rate_(rate) {}

SampleBank::~SampleBank() {
  {
    // Set under the lock, or the worker could miss it between testing its condition and going to
    // sleep. The join comes after the unlock, as the worker needs the mutex to wake.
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
  // The pointer outlives the lock: a growing vector moves its unique_ptrs, not the entries.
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
  // True for an empty bank, and false again after an add() until that entry is done.
  return decoded_.load() == entries_.size();
}

// Whichever thread comes first decodes; the other waits for it inside call_once.
void SampleBank::decode(Entry& entry) {
  // Exceptions are caught inside: one that left call_once would leave the flag unset, and the next
  // caller would decode again.
  std::call_once(entry.once, [&] {
    try {
      if (auto sound = codecs_.decodeFile(entry.path))
        entry.pcm = SamplePcm::fromFloat(monoAtRate(*sound, rate_, codecs_));
    } catch (const std::exception&) {  // a rate the converter cannot take
      entry.pcm = {};
    }
    entry.ok = !entry.pcm.frames.empty();
    if (!entry.ok)
      std::fprintf(stderr, "tonvika: the sample %s (%s) could not be decoded\n", entry.name.c_str(),
                   entry.path.c_str());
    // Failures count too, or one broken file would keep ready() false for good.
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
