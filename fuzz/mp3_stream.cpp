// The MP3 stream decoder fed the way a download feeds it: in pieces of 64 bytes to 16 KiB, as
// the first byte chooses, then the end of the file; then a channel's reader of the same bytes,
// started at a frame the same byte chooses, driven to the end of what it can decode.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/libs/mpg123_vorbis_codecs.h"

namespace {

void readAll(rt::StreamReader& reader, std::string_view bytes, std::size_t piece) {
  std::vector<std::int16_t> pcm;
  for (int rounds = 0; rounds < 100000; ++rounds) {
    pcm.clear();
    const std::int64_t frames = reader.read(4096, pcm);
    if (frames < 0) return;
    if (frames > 0) continue;
    const auto at = static_cast<std::size_t>(std::max<std::int64_t>(0, reader.inputOffset()));
    if (at >= bytes.size() || !reader.feed(bytes.substr(at, piece))) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = 64 * (1 + std::size_t{data[0]});
  const std::int64_t startFrame = 1152 * std::int64_t{data[0] % 16};
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  static const rt::libs::Mpg123VorbisCodecs codecs;
  auto decoder = codecs.newStreamDecoder();
  std::vector<std::int16_t> pcm;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (!decoder->decode(bytes.substr(at, piece), pcm)) break;
  }
  decoder->finish();
  if (decoder->rate() > 0) readAll(*decoder->readerFrom(startFrame), bytes, piece);
  return 0;
}
