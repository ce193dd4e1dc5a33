// MP3 decoding of a 128 kbit/s file (the 4 s test fixture, 44.1 kHz stereo): speed as a
// multiple of real time, alone and through the engine's stream path (4 KiB chunks, pump: the
// scan that learns the length and the frame index), and how many bytes must arrive before the
// first frame is decoded; and the event thread's longest pump on a hostile "MP3" of repeated
// free-format frame headers (FF FB 00 00), handed over as a fast download hands it.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/headless/virtual_audio_device.h"
#include "runtime/libs/mpg123_vorbis_codecs.h"

namespace {

constexpr std::size_t kChunk = 4096;

std::string fixtureFile() {
  const std::string path = std::string(TONVIKA_SOURCE_DIR) + "/tests/fixtures/audio/two_tones.mp3";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_Mp3Decoder(benchmark::State& state) {
  const std::string mp3 = fixtureFile();
  const rt::libs::Mpg123VorbisCodecs codecs;
  std::vector<std::int16_t> pcm;
  double seconds = 0;
  for (auto _ : state) {
    auto decoder = codecs.newStreamDecoder();
    for (std::size_t at = 0; at < mp3.size(); at += kChunk) {
      pcm.clear();
      decoder->decode(std::string_view(mp3).substr(at, kChunk), pcm);
      if (decoder->rate() > 0)
        seconds += static_cast<double>(pcm.size()) / decoder->channels() / decoder->rate();
    }
    benchmark::DoNotOptimize(decoder->finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mp3.size()));
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3Decoder);

void BM_Mp3ThroughTheEngine(benchmark::State& state) {
  const std::string mp3 = fixtureFile();
  auto audio = rt::headless::makeVirtualAudio();
  double seconds = 0;
  for (auto _ : state) {
    auto stream = audio.engine->openStream();
    for (std::size_t at = 0; at < mp3.size(); at += kChunk) {
      stream->feed(std::string_view(mp3).substr(at, kChunk));
      audio.engine->pump();
    }
    stream->finishFeeding();
    audio.engine->pump();
    seconds += stream->decodedLengthMs() / 1000;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mp3.size()));
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3ThroughTheEngine);

// Feeds the file 16 bytes at a time until the decoder gives its first frames.
void BM_BytesBeforeTheFirstFrame(benchmark::State& state) {
  const std::string mp3 = fixtureFile();
  const rt::libs::Mpg123VorbisCodecs codecs;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto decoder = codecs.newStreamDecoder();
    std::vector<std::int16_t> pcm;
    for (bytes = 0; pcm.empty() && bytes < mp3.size(); bytes += 16) {
      decoder->decode(std::string_view(mp3).substr(bytes, 16), pcm);
    }
  }
  state.counters["bytes_before_first_frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BytesBeforeTheFirstFrame);

// Range(0): megabytes of FF FB 00 00, fed in 64 KiB pieces with a pump after each, then
// pumped until the stream has failed.
void BM_HostileMp3LongestPump(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  std::string headers;
  headers.reserve(size);
  while (headers.size() < size) headers.append("\xFF\xFB\x00\x00", 4);
  constexpr std::size_t kPiece = 64 * 1024;
  auto audio = rt::headless::makeVirtualAudio();
  double longestMs = 0;
  double pumps = 0;
  for (auto _ : state) {
    auto stream = audio.engine->openStream();
    stream->play(0, 1);
    for (std::size_t at = 0; at < headers.size() || !stream->failed(); at += kPiece) {
      if (at < headers.size()) stream->feed(std::string_view(headers).substr(at, kPiece));
      const auto start = std::chrono::steady_clock::now();
      audio.engine->pump();
      longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
      ++pumps;
      if (stream->failed() && at >= headers.size()) break;
    }
  }
  state.counters["longest_pump_ms"] = longestMs;
  state.counters["pumps"] = pumps / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HostileMp3LongestPump)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
