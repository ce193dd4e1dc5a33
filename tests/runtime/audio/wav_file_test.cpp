// runtime/audio/wav_file: WAV files read as one mono track, and written back.
#include "runtime/audio/wav_file.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/data_dir.h"

namespace {

using tonvika::testing::DataDir;

// Appends the low `size` bytes of `value`, least significant first whatever the host's byte order,
// and drops the rest: put(out, 0x4000, 2) adds 00 then 40. `size` must not exceed 4, since a shift
// by 32 is undefined for this type.
void put(std::string& out, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A WAV by hand: a format chunk of `formatCode` (with an odd-sized chunk before it, which is
// padded) and `data` as given.
std::string wavBytes(std::uint16_t formatCode, int channels, int rate, int bits,
                     const std::string& data, bool extensible = false) {
  // Built apart from the body because the chunk's size has to be written before its contents.
  std::string fmt;
  // The extensible form carries a marker here and moves the real code into the extension below.
  put(fmt, extensible ? 0xFFFE : formatCode, 2);
  put(fmt, static_cast<std::uint32_t>(channels), 2);
  put(fmt, static_cast<std::uint32_t>(rate), 4);
  put(fmt, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
  put(fmt, static_cast<std::uint32_t>(channels * bits / 8), 2);
  put(fmt, static_cast<std::uint32_t>(bits), 2);
  if (extensible) {
    // The extension's length: 2 bytes of valid bits, 4 of channel mask, 2 of format code and 14 of
    // filler make 22.
    put(fmt, 22, 2);
    put(fmt, static_cast<std::uint32_t>(bits), 2);
    put(fmt, 0, 4);
    put(fmt, formatCode, 2);
    fmt += std::string(14, '\0');
  }
  std::string body = "WAVE";
  body += "LIST";
  // The declared size leaves out the padding byte, so a reader that skips 3 bytes instead of 4
  // misses the "fmt " tag.
  put(body, 3, 4);
  body += std::string("abc") + '\0';  // odd size, padded
  body += "fmt ";
  put(body, static_cast<std::uint32_t>(fmt.size()), 4);
  body += fmt;
  body += "data";
  put(body, static_cast<std::uint32_t>(data.size()), 4);
  body += data;
  std::string out = "RIFF";
  // Counts from "WAVE" on, without the 8 bytes of tag and size before it.
  put(out, static_cast<std::uint32_t>(body.size()), 4);
  return out + body;
}

// Takes raw bit patterns, so negative samples are given in two's complement: 0x8000 at size 2 is
// -32768.
std::string samples(const std::vector<std::uint32_t>& values, int size) {
  std::string out;
  for (std::uint32_t v : values) put(out, v, size);
  return out;
}

// Copies each float's bits into an integer, so that put() fixes their byte order too.
std::string floatSamples(const std::vector<float>& values) {
  std::string out;
  for (float v : values) {
    std::uint32_t raw = 0;
    std::memcpy(&raw, &v, sizeof raw);
    put(out, raw, 4);
  }
  return out;
}

struct FormatCase {
  const char* name;
  std::string bytes;
  std::vector<float> frames;
};

// Integer samples are expected over their full negative scale: 0x4000 / 32768 = 0.5, and the
// unsigned 8-bit 255 gives (255 - 128) / 128. Stereo frames average, (0.5 + 0) / 2 = 0.25. The
// cut-short case has 6 bytes at 4 a frame, so one frame remains.
TEST(WavFile, ReadsEveryUsualSampleFormatAsMono) {
  const std::vector<FormatCase> cases = {
      {"8-bit", wavBytes(1, 1, 8000, 8, samples({128, 255, 0}, 1)), {0, 127.0f / 128, -1}},
      {"16-bit", wavBytes(1, 1, 44100, 16, samples({0, 0x4000, 0x8000}, 2)), {0, 0.5f, -1}},
      {"24-bit", wavBytes(1, 1, 48000, 24, samples({0x400000, 0xC00000}, 3)), {0.5f, -0.5f}},
      {"32-bit", wavBytes(1, 1, 48000, 32, samples({0x40000000, 0xC0000000}, 4)), {0.5f, -0.5f}},
      {"float", wavBytes(3, 1, 48000, 32, floatSamples({0.25f, -0.75f})), {0.25f, -0.75f}},
      {"stereo averaged",
       wavBytes(1, 2, 48000, 16, samples({0x4000, 0, 0x8000, 0x8000}, 2)),
       {0.25f, -1}},
      {"extensible float", wavBytes(3, 1, 48000, 32, floatSamples({0.5f}), true), {0.5f}},
      {"last frame cut short", wavBytes(1, 2, 48000, 16, samples({0x4000, 0x4000, 7}, 2)), {0.5f}},
  };
  DataDir dir;
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.str() + "/case.wav";
    // The temporary stream closes at the end of the statement, so the bytes are on file before
    // readWav opens it.
    std::ofstream(path, std::ios::binary) << c.bytes;
    std::string whyNot;
    std::optional<rt::MonoSound> sound = rt::readWav(path, whyNot);
    ASSERT_TRUE(sound) << whyNot;
    // Must stop the test on a mismatch, as the loop below indexes both vectors by one count.
    ASSERT_EQ(sound->frames.size(), c.frames.size());
    for (std::size_t i = 0; i < c.frames.size(); ++i)
      EXPECT_NEAR(sound->frames[i], c.frames[i], 1e-6) << i;
  }
}

TEST(WavFile, WritesWhatItReadsBackAtTheSameRate) {
  rt::MonoSound tone{22050, {}};
  for (int i = 0; i < 2205; ++i)
    tone.frames.push_back(0.8f * static_cast<float>(std::sin(2 * M_PI * 440 * i / 22050.0)));
  tone.frames.push_back(1.5f);  // clipped
  DataDir dir;
  const std::string path = dir.str() + "/tone.wav";
  ASSERT_TRUE(rt::writeWav(path, tone));
  std::string whyNot;
  std::optional<rt::MonoSound> back = rt::readWav(path, whyNot);
  ASSERT_TRUE(back) << whyNot;
  EXPECT_EQ(back->rate, 22050);
  ASSERT_EQ(back->frames.size(), tone.frames.size());
  // Half a 16-bit step is the most that rounding to the nearest sample may cost; the clipped last
  // frame is left out.
  for (std::size_t i = 0; i + 1 < tone.frames.size(); ++i)
    EXPECT_NEAR(back->frames[i], tone.frames[i], 0.5 / 32768) << i;
  // The largest 16-bit sample is 32767 / 32768, a whole step below 1, hence the wider tolerance.
  EXPECT_NEAR(back->frames.back(), 1.0f, 1.0 / 32768);
  EXPECT_FALSE(rt::writeWav(dir.str() + "/no/such/folder.wav", tone));
}

TEST(WavFile, RefusesWhatIsNoUsableWavWithAReason) {
  // The reason is only a part of the expected message. The last entry gives its length, 12,
  // because its text holds zero bytes.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no WAV file", "this is text, not a sound"},
      {"not integer PCM", wavBytes(2, 1, 48000, 4, "\x01\x02")},  // ADPCM
      {"not integer PCM", wavBytes(3, 1, 48000, 64, std::string(8, '\0'))},
      {"not integer PCM", wavBytes(1, 1, 10, 16, "\0\0")},  // no usual rate
      {"not integer PCM", wavBytes(1, 0, 48000, 16, "\0\0")},
      {"has no format and data chunks", std::string("RIFF\x04\0\0\0WAVE", 12)},
  };
  DataDir dir;
  for (const auto& [reason, bytes] : cases) {
    SCOPED_TRACE(reason);
    const std::string path = dir.str() + "/bad.wav";
    std::ofstream(path, std::ios::binary) << bytes;
    // Fresh for each case, so a reason left by the previous one can't satisfy the check.
    std::string whyNot;
    EXPECT_FALSE(rt::readWav(path, whyNot));
    EXPECT_NE(whyNot.find(reason), std::string::npos) << whyNot;
  }
  std::string whyNot;
  EXPECT_FALSE(rt::readWav(dir.str() + "/missing.wav", whyNot));
  EXPECT_NE(whyNot.find("cannot read"), std::string::npos) << whyNot;
}

}  // namespace
