// What the resampling benchmarks feed the real engine with: the desktop's codecs, with pure
// tones in place of files ("tone:HZ" as a sample's path; a stream's bytes as raw 16-bit mono
// PCM at 44.1 kHz), so that nothing but the rate conversion colours what is measured, and the
// rate converter of choice: libsamplerate's, or linear interpolation as the mixer did it before.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/audio/audio_codecs.h"
#include "runtime/libs/mpg123_vorbis_codecs.h"

namespace bench_audio {

// Generates sine tones and passes them to an audio engine through its codec interface. BenchCodecs
// is the entry point: it settles separately how sample paths, streams and rate conversions are
// served, and falls back on the real codecs otherwise. toneAt supplies both the decoded samples
// and, through toneBytes, the stream bytes that RawPcmDecoder and RawPcmReader turn back into
// frames. Both stream classes and LinearConverter keep unfinished input between calls, so each
// object serves one sound, fed in order.
constexpr int kSourceRate = 44100;
constexpr double kToneAmplitude = 0.5;

enum class Converter { Linear, Samplerate };

inline const char* nameOf(Converter c) {
  return c == Converter::Linear ? "linear" : "libsamplerate";
}

// Linear interpolation between neighbouring frames, stepping through the input at the rates'
// ratio: the old mixer's conversion.
class LinearConverter final : public rt::RateConverter {
 public:
  LinearConverter(int channels, int fromRate, int toRate)
      : channels_(channels), step_(static_cast<double>(fromRate) / toRate) {}
  Done convert(const float* in, std::int64_t inFrames, float* out, std::int64_t maxOut,
               bool last) override {
    // All input is taken at once and kept, so a full output buffer loses nothing: the rest waits
    // in held_ for the next call.
    held_.insert(held_.end(), in, in + inFrames * channels_);
    const auto frames = static_cast<std::int64_t>(held_.size()) / channels_;
    std::int64_t made = 0;
    while (made < maxOut) {
      const auto f = static_cast<std::int64_t>(position_);
      // A frame needs its right neighbour, so the newest one waits for more input unless this is
      // the last call; then it is blended with itself. From 44100 to 48000 the step is 0.91875:
      // two held frames give outputs at 0 and 0.91875, and 1.8375 has to wait.
      if (f >= frames || (f + 1 >= frames && !last)) break;
      const std::int64_t g = f + 1 < frames ? f + 1 : f;
      const auto t = static_cast<float>(position_ - static_cast<double>(f));
      for (int c = 0; c < channels_; ++c) {
        const float a = held_[f * channels_ + c];
        const float b = held_[g * channels_ + c];
        out[made * channels_ + c] = a + (b - a) * t;
      }
      ++made;
      position_ += step_;
    }
    // When the rate falls, a step can pass the end of the held frames. Only what is held can be
    // dropped, and the remainder stays in position_ to skip frames that are yet to come.
    const auto drop = std::min(static_cast<std::int64_t>(position_), frames);
    held_.erase(held_.begin(), held_.begin() + drop * channels_);
    position_ -= static_cast<double>(drop);
    return {inFrames, made};
  }

 private:
  int channels_;
  double step_;
  double position_ = 0;
  std::vector<float> held_;
};

// Raw 16-bit mono PCM: every byte pair is a frame.
class RawPcmReader final : public rt::StreamReader {
 public:
  // Two bytes a frame: frame 100 starts at byte 200, the first offset asked for.
  explicit RawPcmReader(std::int64_t frame) : offset_(2 * frame) {}
  std::int64_t inputOffset() const override { return offset_; }
  bool feed(std::string_view bytes) override {
    held_.append(bytes);
    offset_ += static_cast<std::int64_t>(bytes.size());
    return true;
  }
  std::int64_t read(std::int64_t maxFrames, std::vector<std::int16_t>& pcm) override {
    // An odd last byte is not counted and stays in held_ until its other half is fed.
    const std::int64_t n = std::min<std::int64_t>(maxFrames, held_.size() / 2);
    for (std::int64_t i = 0; i < n; ++i) {
      std::int16_t v = 0;
      std::memcpy(&v, held_.data() + 2 * i, 2);
      pcm.push_back(v);
    }
    held_.erase(0, static_cast<std::size_t>(2 * n));
    return n;
  }

 private:
  std::int64_t offset_;
  std::string held_;
};

class RawPcmDecoder final : public rt::StreamDecoder {
 public:
  bool decode(std::string_view bytes, std::vector<std::int16_t>& pcm) override {
    RawPcmReader reader(0);
    carry_.append(bytes);
    reader.feed(carry_);
    reader.read(INT64_MAX, pcm);
    // The temporary reader has copied out every whole pair, so only an odd byte is kept: of 5
    // bytes, 4 go and 1 stays.
    carry_.erase(0, carry_.size() - carry_.size() % 2);
    // Rate and channels both read 0 until samples have come out.
    if (!pcm.empty()) rate_ = kSourceRate;
    return true;
  }
  int rate() const override { return rate_; }
  int channels() const override { return rate_ ? 1 : 0; }
  bool finish() override { return true; }
  std::unique_ptr<rt::StreamReader> readerFrom(std::int64_t frame) const override {
    return std::make_unique<RawPcmReader>(frame);
  }

 private:
  int rate_ = 0;
  std::string carry_;
};

inline std::vector<float> toneAt(double frequency, int rate, double seconds) {
  std::vector<float> tone(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<float>(kToneAmplitude * std::sin(2 * M_PI * frequency * i / rate));
  return tone;
}

// A tone as a stream's raw bytes.
inline std::string toneBytes(double frequency, double seconds) {
  std::string bytes;
  for (const float v : toneAt(frequency, kSourceRate, seconds)) {
    // The amplitude of 0.5 peaks near 16384, well inside 16 bits.
    const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
    bytes.append(reinterpret_cast<const char*>(&s), 2);
  }
  return bytes;
}

class BenchCodecs final : public rt::AudioCodecs {
 public:
  BenchCodecs(Converter converter, bool rawStreams)
      : converter_(converter), rawStreams_(rawStreams) {}

  std::optional<rt::DecodedSound> decodeFile(const std::string& path) const override {
    // Only a path that begins with the prefix is a tone, whatever rawStreams_ says: "tone:1000"
    // gives 2 s at 1000 Hz, 88200 samples. std::stod throws if no number follows.
    if (path.rfind("tone:", 0) != 0) return real_.decodeFile(path);
    rt::DecodedSound sound;
    sound.rate = kSourceRate;
    sound.channels = 1;
    sound.samples = toneAt(std::stod(path.substr(5)), kSourceRate, 2.0);
    return sound;
  }
  std::unique_ptr<rt::StreamDecoder> newStreamDecoder() const override {
    if (rawStreams_) return std::make_unique<RawPcmDecoder>();
    return real_.newStreamDecoder();
  }
  std::unique_ptr<rt::RateConverter> newRateConverter(int channels, int fromRate,
                                                      int toRate) const override {
    if (converter_ == Converter::Linear)
      return std::make_unique<LinearConverter>(channels, fromRate, toRate);
    return real_.newRateConverter(channels, fromRate, toRate);
  }

 private:
  Converter converter_;
  bool rawStreams_;
  rt::libs::Mpg123VorbisCodecs real_;
};

}  // namespace bench_audio
