// runtime/audio/loop_reader: an A-B loop over the real MP3 decoder, frame for frame.
#include "runtime/audio/loop_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/libs/mpg123_vorbis_codecs.h"

#include "tests/support/audio_support.h"

namespace {

constexpr int kRate = 44100;  // two_tones.mp3: 2 s of 440 Hz at 0.2, then 2 s of 660 Hz at 0.6
constexpr int kChannels = 2;
constexpr std::int64_t kSeam = kRate * 8 / 1000;

// The whole file scanned once, so that readers can start anywhere.
struct Decoded {
  rt::libs::Mpg123VorbisCodecs codecs;
  std::unique_ptr<rt::StreamDecoder> scan = codecs.newStreamDecoder();
  std::string mp3 = audio_test::readFile(audio_test::fixture("two_tones.mp3"));
  std::vector<std::int16_t> pcm;  // the whole sound, decoded straight through

  Decoded() {
    scan->decode(mp3, pcm);
    scan->finish();
  }
  rt::LoopReader::Open opener() const {
    return [this](std::int64_t frame) { return scan->readerFrom(frame); };
  }
  // Everything `reader` gives, fed from the file, up to `frames`.
  std::vector<std::int16_t> readAll(rt::StreamReader& reader, std::int64_t frames) const {
    std::vector<std::int16_t> out;
    while (static_cast<std::int64_t>(out.size()) < frames * kChannels) {
      const std::int64_t n =
          reader.read(std::min<std::int64_t>(4096, frames - out.size() / kChannels), out);
      if (n < 0) break;
      if (n > 0) continue;
      const auto offset = static_cast<std::size_t>(reader.inputOffset());
      if (offset >= mp3.size() || !reader.feed(std::string_view(mp3).substr(offset, 4096))) break;
    }
    return out;
  }
  std::int16_t at(std::int64_t frame, int channel) const {
    return pcm[frame * kChannels + channel];
  }
};

int largestStep(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t to) {
  int step = 0;
  for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) {
    step = std::max(step, std::abs(pcm[i * kChannels] - pcm[(i - 1) * kChannels]));
  }
  return step;
}

int peakOf(const std::vector<std::int16_t>& pcm, std::int64_t from, std::int64_t to) {
  int p = 0;
  for (std::int64_t i = from; i < to; ++i) p = std::max(p, std::abs(int{pcm[i * kChannels]}));
  return p;
}

// A loop from a trough of the soft tone (near 1.8 s) to a crest of the loud one (near 2.3 s).
std::pair<std::int64_t, std::int64_t> crestToTrough(const Decoded& file) {
  const auto extreme = [&](std::int64_t from, bool crest) {
    std::int64_t best = from;
    for (std::int64_t i = from; i < from + kRate / 100; ++i) {
      if ((file.at(i, 0) > file.at(best, 0)) == crest && file.at(i, 0) != file.at(best, 0))
        best = i;
    }
    return best;
  };
  return {extreme(1800 * kRate / 1000, false), extreme(2300 * kRate / 1000, true) + 1};
}

TEST(LoopReader, EveryTurnIsTheSpanFrameForFrameOutsideTheSeam) {
  const Decoded file;
  struct Case {
    double fromMs, toMs, startMs;
  };
  // Within one tone; across the change of tone (a seam from loud to soft); from the very
  // start, where silence leads in; started before the span.
  const auto [crestFrom, crestTo] = crestToTrough(file);
  for (const Case c : {Case{500, 900, 600}, Case{1800, 2300, 1800}, Case{0, 250, 0},
                       Case{1000, 1120, 700}, Case{-1, -1, 1800}}) {
    SCOPED_TRACE(c.fromMs);
    const std::int64_t from = c.fromMs < 0 ? crestFrom : std::llround(c.fromMs * kRate / 1000);
    const std::int64_t to = c.toMs < 0 ? crestTo : std::llround(c.toMs * kRate / 1000);
    const std::int64_t start = std::llround(c.startMs * kRate / 1000);
    rt::LoopReader reader(file.opener(), kChannels, from, to, start, kSeam);
    constexpr int kTurns = 100;
    const std::int64_t span = to - from;
    const std::vector<std::int16_t> out = file.readAll(reader, (to - start) + kTurns * span);
    ASSERT_EQ(static_cast<std::int64_t>(out.size()), ((to - start) + kTurns * span) * kChannels);

    // Up to the first seam, the sound as it is; then every turn the span again.
    for (std::int64_t i = 0; i < to - kSeam - start; ++i) {
      ASSERT_EQ(out[i * kChannels], file.at(start + i, 0)) << "frame " << i;
    }
    for (int turn = 0; turn < kTurns; ++turn) {
      const std::int64_t first = (to - start) + turn * span;
      for (std::int64_t i = 0; i < span - kSeam; ++i) {
        ASSERT_EQ(out[(first + i) * kChannels + 1], file.at(from + i, 1))
            << "turn " << turn << ", frame " << i;
      }
    }
    // The seam steps no more than the sound itself does near its two sides, plus the
    // crossfade's share of the difference between them: no click.
    const std::int64_t lead = std::max<std::int64_t>(1, from - kSeam);
    const int sourceStep =
        std::max(largestStep(file.pcm, to - kSeam, to), largestStep(file.pcm, lead, from + 2));
    const int apart = peakOf(file.pcm, to - kSeam, to) + peakOf(file.pcm, lead, from);
    const auto seamStart = static_cast<std::size_t>(to - kSeam - start);
    EXPECT_LE(largestStep(out, seamStart, seamStart + kSeam + 2), sourceStep + apart / kSeam + 2);
  }
}

TEST(LoopReader, AHardCutAtTheSeamWouldClick) {
  // The fixture's loop from a crest of the loud tone back to a trough of the soft one is one
  // that a plain jump makes audible.
  const Decoded file;
  const auto [from, to] = crestToTrough(file);
  const int sourceStep = largestStep(file.pcm, to - kSeam, to);
  const int apart = peakOf(file.pcm, to - kSeam, to) + peakOf(file.pcm, from - kSeam, from);
  const int jump = std::abs(file.at(to - 1, 0) - file.at(from, 0));
  EXPECT_GT(jump, sourceStep + apart / kSeam + 2);
}

TEST(LoopReader, AStartInTheSeamOrPastItStartsAtTheSpan) {
  const Decoded file;
  const std::int64_t from = 500 * kRate / 1000;
  const std::int64_t to = 900 * kRate / 1000;
  for (const std::int64_t start : {to - kSeam / 2, to, to + 1000}) {
    rt::LoopReader reader(file.opener(), kChannels, from, to, start, kSeam);
    const std::vector<std::int16_t> out = file.readAll(reader, 1000);
    for (std::int64_t i = 0; i < 1000; ++i) ASSERT_EQ(out[i * kChannels], file.at(from + i, 0));
  }
}

}  // namespace
