// The entry points of the pictures module (late_pictures.h): SdlPictureDecoder's decoding and
// writePicturePng with the module's own SDL2_image.
#pragma once

#include <string>
#include <string_view>

#include "runtime/libs/late_module.h"
#include "runtime/picture/picture.h"

TONVIKA_MODULE_ENTRY void tonvika_decode_picture(std::string_view bytes, rt::PicturePtr& picture);
TONVIKA_MODULE_ENTRY bool tonvika_write_picture_png(const rt::Picture& picture,
                                                    const std::string& path);
