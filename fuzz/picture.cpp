// The picture decoder, its header check first: no picture over the limit comes out, and no
// picture that does disagrees with its own size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/picture/picture_size.h"
#include "runtime/sdl/sdl_picture_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  rt::readPictureHeader(bytes);
  rt::sdl::SdlPictureDecoder decoder;
  rt::PicturePtr picture = decoder.decode(bytes);
  if (!picture) return 0;
  if (!rt::isAcceptablePictureSize({picture->width, picture->height})) std::abort();
  if (picture->pixels.size() != static_cast<std::size_t>(picture->width) * picture->height)
    std::abort();
  return 0;
}
