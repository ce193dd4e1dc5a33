// SDL2_image and its decoders (libjpeg, libtiff, libwebp ...) cost a program several
// milliseconds when they are mapped before main, and its first frame draws no picture. Release
// builds keep them in a module of their own (tonvika_pictures, see CMakeLists.txt), loaded at
// the first picture decoded or written; installed, it lies in ../lib/tonvika/modules beside the
// program. The sanitized build links them in.
#pragma once

#include <string>
#include <string_view>

#include "runtime/picture/picture.h"

namespace rt::sdl {

// SdlPictureDecoder from the module. Where the module cannot be loaded it decodes nothing,
// and says why once on standard error.
class LatePictureDecoder final : public PictureDecoder {
 public:
  PicturePtr decode(std::string_view bytes) const override;

 private:
  mutable bool said_ = false;
};

// writePicturePng from the module; false, and one line on standard error, when the module
// cannot be loaded.
bool writeLatePicturePng(const Picture& picture, const std::string& path);

}  // namespace rt::sdl
