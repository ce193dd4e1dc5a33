// The MP3 stream decoder fed the way a download feeds it: in pieces of 64 bytes to 16 KiB, as
// the first byte chooses, then the end of the file.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/sdl/audio_codecs_desktop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = 64 * (1 + std::size_t{data[0]});
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  static const rt::sdl::DesktopAudioCodecs codecs;
  auto decoder = codecs.newStreamDecoder();
  std::vector<std::int16_t> pcm;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (!decoder->decode(bytes.substr(at, piece), pcm)) return 0;
  }
  decoder->finish();
  return 0;
}
