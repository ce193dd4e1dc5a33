/*
 * Turns compressed sound into plain interleaved samples through two libraries: a Vorbis file is
 * decoded whole in one call, while MP3 bytes are decoded piece by piece as they arrive. An MP3
 * stream goes through decode() for each piece, which appends whatever the bytes so far yield, and
 * then finish(), which compares the frames counted on the way with the length the stream
 * announced. The rate and channels of a stream read 0 until decode() has met its first format. Bad
 * input is reported as an empty optional or false.
 */
#include "runtime/sdl/audio_codecs_desktop.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

namespace rt::sdl {
namespace {

// ---- Ogg Vorbis --------------------------------------------------------------------------

class VorbisFile {
 public:
  explicit VorbisFile(const std::string& path) : open_(ov_fopen(path.c_str(), &file_) == 0) {}
  ~VorbisFile() {
    // ov_clear also closes the file that ov_fopen opened; after a failed open there is nothing to
    // release.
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
    // The total counts frames per channel, so 48000 stereo frames reserve 96000 samples. A length
    // that is unknown comes back negative, and the vector then grows as it is filled.
    if (total > 0) sound.samples.reserve(static_cast<std::size_t>(total) * sound.channels);
    for (;;) {
      float** planes = nullptr;
      int section = 0;
      // One call may give fewer than 4096 frames, so only 0 marks the end. The planes belong to
      // the library and hold just until the next read.
      const long frames = ov_read_float(&file_, &planes, 4096, &section);
      if (frames == 0) break;
      if (frames < 0) return std::nullopt;  // a broken file
      for (long f = 0; f < frames; ++f) {
        // The library gives one array per channel; the samples are stored interleaved, for stereo
        // as left 0, right 0, left 1, right 1.
        for (int c = 0; c < sound.channels; ++c) sound.samples.push_back(planes[c][f]);
      }
    }
    return sound;
  }

 private:
  // Must stay declared before open_: members are initialised in this order, and zeroing the struct
  // after ov_fopen had filled it would lose the open file.
  OggVorbis_File file_{};
  bool open_;
};

// ---- MP3 ---------------------------------------------------------------------------------

class Mpg123StreamDecoder final : public StreamDecoder {
 public:
  Mpg123StreamDecoder() {
    int error = MPG123_OK;
    handle_ = mpg123_new(nullptr, &error);
    if (!handle_) return;
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);  // gapless stays on
    // 16-bit output at the file's own rate and channels: the mixer converts.
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i) {
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open_feed(handle_) != MPG123_OK) {
      mpg123_delete(handle_);
      handle_ = nullptr;
    }
  }
  ~Mpg123StreamDecoder() override {
    if (handle_) mpg123_delete(handle_);
  }
  Mpg123StreamDecoder(const Mpg123StreamDecoder&) = delete;
  Mpg123StreamDecoder& operator=(const Mpg123StreamDecoder&) = delete;

  bool decode(std::string_view bytes, std::vector<std::int16_t>& pcm) override {
    if (!handle_) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (mpg123_feed(handle_, data, bytes.size()) != MPG123_OK) return false;
    for (;;) {
      // The vector grows by a full read and is cut back to what arrived: with 1000 samples in it
      // and 4608 bytes read, it ends at 1000 + 2304.
      const std::size_t old = pcm.size();
      pcm.resize(old + kReadSamples);
      std::size_t done = 0;
      const int result = mpg123_read(handle_, pcm.data() + old, kReadSamples * sizeof(std::int16_t), &done);
      pcm.resize(old + done / sizeof(std::int16_t));
      // 2304 stereo samples count as 1152 frames. Before the first format channels_ is 0, and the
      // max keeps the division defined.
      frames_ += static_cast<std::int64_t>(done / sizeof(std::int16_t)) / std::max(channels_, 1);
      if (result == MPG123_NEW_FORMAT && !takeFormat()) return false;
      // Needing more is the normal end of a piece: a frame cut in two stays in the decoder until
      // the next feed.
      if (result == MPG123_NEED_MORE || result == MPG123_DONE) return true;
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) return false;
    }
  }

  int rate() const override { return rate_; }
  int channels() const override { return channels_; }

  // A whole file leaves nothing in the decoder's input and, when it has a LAME/Xing header,
  // is as long as the header says.
  bool finish() override {
    if (!handle_ || frames_ == 0) return false;
    long leftover = 0;
    double unused = 0;
    mpg123_getstate(handle_, MPG123_BUFFERFILL, &leftover, &unused);
    // A length of 0 or below counts as no announcement, and then the leftover bytes alone decide.
    const auto announced = static_cast<std::int64_t>(mpg123_length(handle_));
    return leftover == 0 && (announced <= 0 || frames_ >= announced);
  }

 private:
  static constexpr std::size_t kReadSamples = 16384;

  bool takeFormat() {
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) return false;
    // The first format fixes the stream's. A later switch, say from 44100 to 48000 Hz, fails the
    // decode, since the samples already handed out share one rate and channel count.
    if (rate_ != 0 && (rate != rate_ || channels != channels_)) return false;
    rate_ = static_cast<int>(rate);
    channels_ = channels;
    return channels_ >= 1 && channels_ <= 2;
  }

  mpg123_handle* handle_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
  std::int64_t frames_ = 0;
};

}  // namespace

DesktopAudioCodecs::DesktopAudioCodecs() {
  mpg123_init();  // needed by libmpg123 before 1.27, harmless after
}

std::optional<DecodedSound> DesktopAudioCodecs::decodeFile(const std::string& path) const {
  return VorbisFile(path).decode();
}

std::unique_ptr<StreamDecoder> DesktopAudioCodecs::newStreamDecoder() const {
  return std::make_unique<Mpg123StreamDecoder>();
}

}  // namespace rt::sdl
