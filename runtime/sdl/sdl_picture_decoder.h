// Decodes PNG, JPEG and WebP bytes with SDL2_image.
#pragma once

#include "runtime/picture.h"

namespace rt::sdl {

class SdlPictureDecoder : public PictureDecoder {
 public:
  PicturePtr decode(std::string_view bytes) const override;
};

}  // namespace rt::sdl
