// SVG documents read with librsvg and drawn with cairo. A release build keeps this code, and
// librsvg with its text stack, in a module of its own (late_artwork.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/picture/picture.h"

namespace rt::libs {

// Cairo's ARGB32 pixel (premultiplied alpha) as a straight-alpha 0xAARRGGBB picture pixel.
// Drawing premultiplied colour as if it were straight darkens every soft edge.
inline std::uint32_t unpremultiply(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  if (a == 0) return 0;
  if (a == 255) return p;
  auto channel = [a](std::uint32_t c) { return std::min((c * 255 + a / 2) / a, 255u); };
  return (a << 24) | (channel((p >> 16) & 0xFF) << 16) | (channel((p >> 8) & 0xFF) << 8) |
         channel(p & 0xFF);
}

class SvgDocument {
 public:
  virtual ~SvgDocument() = default;
  // The whole document drawn into width x height pixels (its aspect kept, centred, as the
  // document's own preserveAspectRatio says); nullptr when it cannot be drawn.
  virtual PicturePtr draw(int width, int height) const = 0;
};

// The document in `file`; nullptr, and one line on standard error, when it is no readable SVG.
std::unique_ptr<SvgDocument> openSvgDocument(const std::string& file);

}  // namespace rt::libs
