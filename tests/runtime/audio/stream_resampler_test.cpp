// runtime/audio/stream_resampler: a channel's frames converted to the mixer's rate in pieces.
// The same sound whatever the pieces, its length and pitch kept, and nothing lost at the end.
#include "runtime/audio/stream_resampler.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "runtime/libs/mpg123_vorbis_codecs.h"

#include "tests/support/tone.h"

namespace {

using audio_test::amplitudeAt;
using audio_test::tonePcm;

constexpr int kFrom = 44100;
constexpr int kTo = 48000;

std::vector<float> toFloat(const std::vector<std::int16_t>& pcm) {
  std::vector<float> out;
  for (const std::int16_t v : pcm) out.push_back(v / 32768.0f);
  return out;
}

// Pushes `in` in pieces of up to `pushMax` frames and pulls up to `pullMax` after each, the way
// a channel's window is filled over many turns of the loop; then drains it.
std::vector<std::int16_t> convertInPieces(const std::vector<std::int16_t>& in, int channels,
                                          std::int64_t pushMax, std::int64_t pullMax,
                                          unsigned seed) {
  const rt::libs::Mpg123VorbisCodecs codecs;
  rt::StreamResampler resampler(codecs.newRateConverter(channels, kFrom, kTo), channels);
  std::minstd_rand random(seed);
  std::vector<std::int16_t> out;
  const auto frames = static_cast<std::int64_t>(in.size()) / channels;
  for (std::int64_t at = 0; at < frames;) {
    const std::int64_t n = std::min<std::int64_t>(frames - at, 1 + random() % pushMax);
    resampler.push(in.data() + at * channels, n);
    at += n;
    resampler.pull(1 + static_cast<std::int64_t>(random() % pullMax), false, out);
  }
  for (int guard = 0; !resampler.drained() && guard < 10000; ++guard)
    resampler.pull(1 + static_cast<std::int64_t>(random() % pullMax), true, out);
  EXPECT_TRUE(resampler.drained());
  return out;
}

TEST(StreamResampler, PiecesOfAnySizeMakeTheSameSoundAsOnePiece) {
  const std::vector<std::int16_t> tone = tonePcm(5000, kFrom, kFrom);
  const std::vector<std::int16_t> whole = convertInPieces(tone, 1, kFrom, 4 * kFrom, 1);
  struct Pieces {
    std::int64_t push, pull;
  };
  for (const Pieces p : {Pieces{1, 1}, Pieces{735, 256}, Pieces{4096, 13}, Pieces{100, 5000}}) {
    SCOPED_TRACE(::testing::Message() << p.push << " / " << p.pull);
    const std::vector<std::int16_t> pieces = convertInPieces(tone, 1, p.push, p.pull, 7);
    ASSERT_EQ(pieces.size(), whole.size());
    int largest = 0;
    for (std::size_t i = 0; i < whole.size(); ++i)
      largest = std::max(largest, std::abs(pieces[i] - whole[i]));
    EXPECT_LE(largest, 1);  // a rounding of the last bit at most
  }
}

TEST(StreamResampler, KeepsTheLengthThePitchAndTheChannels) {
  const std::int64_t frames = kFrom / 2;
  std::vector<std::int16_t> stereo;
  const std::vector<std::int16_t> left = tonePcm(1000, kFrom, frames);
  const std::vector<std::int16_t> right = tonePcm(15000, kFrom, frames, 0.25);
  for (std::int64_t i = 0; i < frames; ++i) {
    stereo.push_back(left[static_cast<std::size_t>(i)]);
    stereo.push_back(right[static_cast<std::size_t>(i)]);
  }
  const std::vector<std::int16_t> out = convertInPieces(stereo, 2, 1000, 700, 3);
  EXPECT_NEAR(out.size() / 2.0, frames * double(kTo) / kFrom, 2);
  std::vector<std::int16_t> l, r;
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
    l.push_back(out[i]);
    r.push_back(out[i + 1]);
  }
  EXPECT_NEAR(amplitudeAt(toFloat(l), 1000, kTo), 0.5, 0.01);
  EXPECT_NEAR(amplitudeAt(toFloat(r), 15000, kTo), 0.25, 0.01);
  EXPECT_LT(amplitudeAt(toFloat(l), 15000, kTo), 1e-4);
  EXPECT_LT(amplitudeAt(toFloat(r), 1000, kTo), 1e-4);
  // where linear interpolation puts its loudest image of the 15 kHz tone: 44.1 - 15 kHz,
  // heard at 48 - 29.1 kHz
  EXPECT_LT(amplitudeAt(toFloat(r), kTo - (kFrom - 15000), kTo), 1e-4);
}

TEST(StreamResampler, TheSameRatePassesFramesAsTheyAre) {
  rt::StreamResampler same(nullptr, 2);
  const std::vector<std::int16_t> in{1, -1, 2, -2, 3, -3};
  std::vector<std::int16_t> out;
  same.push(in.data(), 3);
  EXPECT_EQ(same.pull(2, false, out), 2);
  EXPECT_EQ(same.pendingFrames(), 1);
  EXPECT_FALSE(same.drained());
  EXPECT_EQ(same.pull(5, true, out), 1);
  EXPECT_TRUE(same.drained());
  EXPECT_EQ(out, in);
}

}  // namespace
