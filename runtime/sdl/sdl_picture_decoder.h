// Decodes PNG, JPEG and WebP bytes (BMP too) with SDL2_image, once their header has shown a
// size the app takes (rt::isAcceptablePictureSize).
#pragma once

#include "runtime/picture/picture.h"

namespace rt::sdl {

class SdlPictureDecoder : public PictureDecoder {
 public:
  PicturePtr decode(std::string_view bytes) const override;
};

}  // namespace rt::sdl
