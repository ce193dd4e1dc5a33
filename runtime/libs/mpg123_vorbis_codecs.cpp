#include "runtime/libs/mpg123_vorbis_codecs.h"

#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include <mpg123.h>
#include <time.h>
#include <vorbis/vorbisfile.h>

#include "runtime/libs/samplerate_converter.h"

namespace rt::libs {
namespace {

// ---- Ogg Vorbis --------------------------------------------------------------------------

class VorbisFile {
 public:
  explicit VorbisFile(const std::string& path) : open_(ov_fopen(path.c_str(), &file_) == 0) {}
  ~VorbisFile() {
    if (open_) ov_clear(&file_);
  }
  VorbisFile(const VorbisFile&) = delete;
  VorbisFile& operator=(const VorbisFile&) = delete;

  std::optional<DecodedSound> decode() {
    if (!open_) return std::nullopt;
    const vorbis_info* info = ov_info(&file_, -1);
    if (!info || info->channels <= 0) return std::nullopt;
    DecodedSound sound;
    sound.rate = static_cast<int>(info->rate);
    sound.channels = info->channels;
    const ogg_int64_t total = ov_pcm_total(&file_, -1);
    if (total > 0) sound.samples.reserve(static_cast<std::size_t>(total) * sound.channels);
    for (;;) {
      float** planes = nullptr;
      int section = 0;
      const long frames = ov_read_float(&file_, &planes, 4096, &section);
      if (frames == 0) break;
      if (frames < 0) return std::nullopt;  // a broken file
      for (long f = 0; f < frames; ++f) {
        for (int c = 0; c < sound.channels; ++c) sound.samples.push_back(planes[c][f]);
      }
    }
    return sound;
  }

 private:
  OggVorbis_File file_{};
  bool open_;
};

// ---- MP3 ---------------------------------------------------------------------------------

struct Mpg123Delete {
  void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};
using Mpg123Handle = std::unique_ptr<mpg123_handle, Mpg123Delete>;

// A decoder in feed mode: 16-bit output at the file's own rate and channels (the mixer
// converts), gapless on. Null when libmpg123 cannot make one.
Mpg123Handle openFeed() {
  int error = MPG123_OK;
  Mpg123Handle handle(mpg123_new(nullptr, &error));
  if (!handle) return nullptr;
  mpg123_handle* h = handle.get();
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(h);
  const long* rates = nullptr;
  std::size_t count = 0;
  mpg123_rates(&rates, &count);
  for (std::size_t i = 0; i < count; ++i)
    mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(h) != MPG123_OK) return nullptr;
  return handle;
}

// The processor time one call of libmpg123 takes, without giving sound, while it holds input
// it cannot use yet. Some inputs (a run of free-format frame headers) make its frame search
// start over on all it holds at every call, so each call costs more than the one before; a
// call that costs this much is costly. Sound data costs far less per call, and so do a long
// tag it holds and the frames decoded on the way to a starting point. The thread's own time,
// so that a busy machine does not make sound data look broken.
class CostlyCall {
 public:
  static constexpr std::chrono::milliseconds kLimit{4};
  static constexpr long kHeldBytes = 16 * 1024;

  explicit CostlyCall(mpg123_handle* handle) : handle_(handle), start_(threadTime()) {}
  // Whether the call went over the limit without giving sound.
  bool costly(bool sounded) const {
    long held = 0;
    double unused = 0;
    mpg123_getstate(handle_, MPG123_BUFFERFILL, &held, &unused);
    return !sounded && held > kHeldBytes && threadTime() - start_ > kLimit;
  }

 private:
  static std::chrono::nanoseconds threadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  }

  mpg123_handle* handle_;
  std::chrono::nanoseconds start_;
};

// The costly calls of one decoder in a row. One alone can be the machine's (a page fault, a
// core shared with other work, a sanitizer's checks of the copies); broken data makes every
// call cost more than the one before, so a few in a row mark it.
class CallCosts {
 public:
  static constexpr int kInARow = 3;

  // Whether the data still looks sound after a call that was costly or not.
  bool sound(bool costly) {
    inARow_ = costly ? inARow_ + 1 : 0;
    return inARow_ < kInARow;
  }

 private:
  int inARow_ = 0;
};

// The frame index that a decoder built while reading the file: where every step-th MPEG frame
// begins.
struct FrameIndex {
  std::vector<off_t> offsets;
  off_t step = 1;
};

// Decodes the file from a frame on. It first reads the file's start (its headers, with the
// gapless information), then takes the index and lets libmpg123 say where the frame's data
// begins; libmpg123 decodes the frames before it that the frame depends on and cuts the output
// to start exactly at the frame.
class Mpg123Reader final : public StreamReader {
 public:
  Mpg123Reader(std::int64_t frame, FrameIndex index, int rate, int channels)
      : handle_(openFeed()),
        frame_(frame),
        index_(std::move(index)),
        rate_(rate),
        channels_(channels) {}

  std::int64_t inputOffset() const override { return offset_; }

  bool feed(std::string_view bytes) override {
    if (!handle_) return false;
    const CostlyCall call(handle_.get());
    if (mpg123_feed(handle_.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size()) != MPG123_OK)
      return false;
    offset_ += static_cast<std::int64_t>(bytes.size());
    const bool ok = placed_ || place();
    return costs_.sound(call.costly(false)) && ok;
  }

  std::int64_t read(std::int64_t maxFrames, std::vector<std::int16_t>& pcm) override {
    if (!handle_) return -1;
    if (!placed_) return 0;
    const CostlyCall call(handle_.get());
    const std::int64_t frames = readSome(maxFrames, pcm);
    return costs_.sound(call.costly(frames > 0)) ? frames : -1;
  }

 private:
  std::int64_t readSome(std::int64_t maxFrames, std::vector<std::int16_t>& pcm) {
    std::int64_t frames = 0;
    while (frames < maxFrames) {
      const std::size_t old = pcm.size();
      pcm.resize(old + static_cast<std::size_t>((maxFrames - frames) * channels_));
      std::size_t done = 0;
      const int result = mpg123_read(handle_.get(), pcm.data() + old,
                                     (pcm.size() - old) * sizeof(std::int16_t), &done);
      pcm.resize(old + done / sizeof(std::int16_t));
      frames += static_cast<std::int64_t>(done / sizeof(std::int16_t)) / channels_;
      if (result == MPG123_NEW_FORMAT && !sameFormat()) return -1;
      if (result == MPG123_NEED_MORE || result == MPG123_DONE) break;
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) return -1;
    }
    return frames;
  }

  // Once the headers are read, the seek says where the frame's data begins in the file.
  bool place() {
    off_t at = 0;
    const off_t ready = mpg123_feedseek(handle_.get(), 0, SEEK_SET, &at);
    if (ready == MPG123_NEED_MORE) return true;
    if (ready < 0) return false;
    if (!index_.offsets.empty()) {
      mpg123_set_index(handle_.get(), index_.offsets.data(), index_.step, index_.offsets.size());
    }
    if (mpg123_feedseek(handle_.get(), static_cast<off_t>(frame_), SEEK_SET, &at) < 0) return false;
    offset_ = at;
    placed_ = true;
    return true;
  }

  bool sameFormat() {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    return mpg123_getformat(handle_.get(), &rate, &channels, &encoding) == MPG123_OK &&
           rate == rate_ && channels == channels_;
  }

  Mpg123Handle handle_;
  std::int64_t frame_;
  FrameIndex index_;
  int rate_;
  int channels_;
  std::int64_t offset_ = 0;
  bool placed_ = false;
  CallCosts costs_;
};

class Mpg123StreamDecoder final : public StreamDecoder {
 public:
  Mpg123StreamDecoder() : handle_(openFeed()) {}

  bool decode(std::string_view bytes, std::vector<std::int16_t>& pcm) override {
    if (!handle_) return false;
    const CostlyCall call(handle_.get());
    const std::size_t before = pcm.size();
    const bool ok = decodeAll(bytes, pcm);
    return costs_.sound(call.costly(pcm.size() > before)) && ok;
  }

  int rate() const override { return rate_; }
  int channels() const override { return channels_; }

  // A whole file leaves nothing in the decoder's input and, when it has a LAME/Xing header,
  // is as long as the header says.
  bool finish() override {
    if (!handle_ || frames_ == 0) return false;
    long leftover = 0;
    double unused = 0;
    mpg123_getstate(handle_.get(), MPG123_BUFFERFILL, &leftover, &unused);
    const auto announced = static_cast<std::int64_t>(mpg123_length(handle_.get()));
    return leftover == 0 && (announced <= 0 || frames_ >= announced);
  }

  std::unique_ptr<StreamReader> readerFrom(std::int64_t frame) const override {
    FrameIndex index;
    off_t* offsets = nullptr;
    std::size_t fill = 0;
    if (handle_ && mpg123_index(handle_.get(), &offsets, &index.step, &fill) == MPG123_OK &&
        offsets) {
      index.offsets.assign(offsets, offsets + fill);
    }
    return std::make_unique<Mpg123Reader>(frame, std::move(index), rate_, channels_);
  }

 private:
  static constexpr std::size_t kReadSamples = 16384;

  bool decodeAll(std::string_view bytes, std::vector<std::int16_t>& pcm) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (mpg123_feed(handle_.get(), data, bytes.size()) != MPG123_OK) return false;
    for (;;) {
      const std::size_t old = pcm.size();
      pcm.resize(old + kReadSamples);
      std::size_t done = 0;
      const int result =
          mpg123_read(handle_.get(), pcm.data() + old, kReadSamples * sizeof(std::int16_t), &done);
      pcm.resize(old + done / sizeof(std::int16_t));
      frames_ += static_cast<std::int64_t>(done / sizeof(std::int16_t)) / std::max(channels_, 1);
      if (result == MPG123_NEW_FORMAT && !takeFormat()) return false;
      if (result == MPG123_NEED_MORE || result == MPG123_DONE) return true;
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) return false;
    }
  }

  bool takeFormat() {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle_.get(), &rate, &channels, &encoding) != MPG123_OK) return false;
    if (rate_ != 0 && (rate != rate_ || channels != channels_)) return false;
    rate_ = static_cast<int>(rate);
    channels_ = channels;
    return channels_ >= 1 && channels_ <= 2;
  }

  Mpg123Handle handle_;
  int rate_ = 0;
  int channels_ = 0;
  std::int64_t frames_ = 0;
  CallCosts costs_;
};

}  // namespace

Mpg123VorbisCodecs::Mpg123VorbisCodecs() {
  mpg123_init();  // needed by libmpg123 before 1.27, harmless after
}

std::optional<DecodedSound> Mpg123VorbisCodecs::decodeFile(const std::string& path) const {
  return VorbisFile(path).decode();
}

std::unique_ptr<StreamDecoder> Mpg123VorbisCodecs::newStreamDecoder() const {
  return std::make_unique<Mpg123StreamDecoder>();
}

std::unique_ptr<RateConverter> Mpg123VorbisCodecs::newRateConverter(int channels, int fromRate,
                                                                    int toRate) const {
  return std::make_unique<SamplerateConverter>(channels, fromRate, toRate);
}

}  // namespace rt::libs
