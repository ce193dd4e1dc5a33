// Decoded pictures (RGBA, straight alpha) and the decoder that backends provide.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // row-major, 0xAARRGGBB, not premultiplied
};

using PicturePtr = std::shared_ptr<const Picture>;

class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // PNG, JPEG or WebP bytes; nullptr when the bytes are no picture or claim a size above
  // kMaxPictureSide (runtime/picture/picture_size.h), which is refused before anything is decoded.
  virtual PicturePtr decode(std::string_view bytes) const = 0;
};

}  // namespace rt
