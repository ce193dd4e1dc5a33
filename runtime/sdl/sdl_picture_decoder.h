// Decodes PNG, JPEG and WebP bytes (BMP too) with SDL2_image, once their header has shown a
// size the app takes (rt::isAcceptablePictureSize), and writes PNG files. The programs use them
// through late_pictures.h.
#pragma once

#include <string>

#include "runtime/picture/picture.h"

namespace rt::sdl {

class SdlPictureDecoder : public PictureDecoder {
 public:
  PicturePtr decode(std::string_view bytes) const override;
};

// Writes a picture as a PNG file; false on failure.
bool writePicturePng(const Picture& picture, const std::string& path);

}  // namespace rt::sdl
