/*
 * Reads a whole WAV file into memory, walks its chunks and averages the channels into one float
 * track; it also writes such a track as 16-bit PCM. The format chunk is checked before any sample
 * is touched, and the sample code relies on that check for at least one channel and a supported
 * width. Numbers are taken apart and put together byte by byte, so the host's byte order does not
 * matter.
 */
#include "runtime/audio/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace rt {
namespace {

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;

// The last byte is the highest: 80 BB 00 00 gives 0xBB80, or 48000. The caller must make sure that
// at + size lies within bytes and that size is at most 4.
std::uint32_t little(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

struct Format {
  std::uint16_t code = 0;
  int channels = 0;
  int rate = 0;
  int bits = 0;
};

// One sample of the data chunk as -1 .. 1.
float sampleAt(const std::string& data, std::size_t at, const Format& f) {
  const int size = f.bits / 8;
  std::uint32_t raw = little(data, at, size);
  if (f.code == kFloat) {
    float value = 0;
    std::memcpy(&value, &raw, sizeof value);
    // One NaN or infinity would spoil the whole frame's average, so it counts as silence.
    return std::isfinite(value) ? value : 0.0f;
  }
  // 8-bit samples are unsigned with silence at 128: 0 gives -1 and 255 gives 127/128.
  if (size == 1) return (static_cast<float>(raw) - 128) / 128;
  const int shift = 32 - f.bits;  // sign-extend from the sample's width
  // At 24 bits the shift is 8: 0xFFFFFF becomes 0xFFFFFF00, which is -256, and shifts back to -1.
  const auto value = static_cast<std::int32_t>(raw << shift) >> shift;
  return static_cast<float>(value) / static_cast<float>(1u << (f.bits - 1));
}

std::optional<Format> formatOf(const std::string& chunk, std::string& whyNot) {
  if (chunk.size() < 16) {
    whyNot = "its format chunk is cut short";
    return std::nullopt;
  }
  Format f;
  f.code = static_cast<std::uint16_t>(little(chunk, 0, 2));
  f.channels = static_cast<int>(little(chunk, 2, 2));
  f.rate = static_cast<int>(little(chunk, 4, 4));
  f.bits = static_cast<int>(little(chunk, 14, 2));
  // The extensible form carries the real code in the first two bytes of its subformat, at offset
  // 24.
  if (f.code == kExtensible && chunk.size() >= 26)
    f.code = static_cast<std::uint16_t>(little(chunk, 24, 2));
  const bool pcm = f.code == kPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  const bool floats = f.code == kFloat && f.bits == 32;
  // A rate too large for int turns negative in the cast above and is refused here as below 1000.
  if (!(pcm || floats) || f.channels < 1 || f.rate < 1000 || f.rate > 384000) {
    whyNot = "it is not integer PCM or 32-bit float at a usual rate";
    return std::nullopt;
  }
  return f;
}

MonoSound mixedDown(const std::string& data, const Format& f) {
  MonoSound sound;
  sound.rate = f.rate;
  const std::size_t frameBytes = static_cast<std::size_t>(f.channels) * (f.bits / 8);
  sound.frames.reserve(data.size() / frameBytes);
  // An incomplete last frame is dropped: 10 bytes of 16-bit stereo make two frames.
  for (std::size_t at = 0; at + frameBytes <= data.size(); at += frameBytes) {
    float sum = 0;
    for (int c = 0; c < f.channels; ++c) sum += sampleAt(data, at + c * (f.bits / 8), f);
    sound.frames.push_back(sum / static_cast<float>(f.channels));
  }
  return sound;
}

}  // namespace

std::optional<MonoSound> readWav(const std::string& path, std::string& whyNot) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    whyNot = "cannot read " + path;
    return std::nullopt;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    whyNot = path + " is no WAV file";
    return std::nullopt;
  }
  // Stays empty until a format chunk is accepted; a data chunk met before that is skipped.
  std::optional<Format> format;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    // A chunk that claims more than the file holds is cut to what is left, so a truncated file
    // still gives its sound.
    const std::size_t size = std::min<std::size_t>(little(bytes, at + 4, 4), bytes.size() - at - 8);
    const std::string body = bytes.substr(at + 8, size);
    if (id == "fmt ") {
      format = formatOf(body, whyNot);
      if (!format) {
        whyNot = path + ": " + whyNot;
        return std::nullopt;
      }
    } else if (id == "data" && format) {
      return mixedDown(body, *format);
    }
    at += 8 + size + (size & 1);  // chunks are padded to an even size
  }
  whyNot = path + " has no format and data chunks";
  return std::nullopt;
}

bool writeWav(const std::string& path, const MonoSound& sound) {
  auto put = [](std::string& out, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  const auto dataBytes = static_cast<std::uint32_t>(sound.frames.size() * 2);
  std::string out = "RIFF";
  // The RIFF size leaves out the first 8 of the 44 header bytes, hence 36.
  put(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  put(out, 16, 4);
  put(out, kPcm, 2);
  put(out, 1, 2);
  put(out, static_cast<std::uint32_t>(sound.rate), 4);
  put(out, static_cast<std::uint32_t>(sound.rate) * 2, 4);
  put(out, 2, 2);
  put(out, 16, 2);
  out += "data";
  put(out, dataBytes, 4);
  for (float frame : sound.frames) {
    const long value = std::clamp(std::lround(frame * 32768.0f), -32768L, 32767L);
    put(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)), 2);
  }
  std::ofstream file(path, std::ios::binary);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  // A failed open or write leaves the stream in a failed state, so this one test covers both.
  return static_cast<bool>(file.flush());
}

}  // namespace rt
