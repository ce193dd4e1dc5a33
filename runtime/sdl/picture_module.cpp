/*
 * Exposes the decoder and the PNG writer as two plain functions that late_pictures.cpp reaches by
 * name.
 */
#include "runtime/sdl/picture_module.h"

#include "runtime/sdl/sdl_picture_decoder.h"

void tonvika_decode_picture(std::string_view bytes, rt::PicturePtr& picture) {
  picture = rt::sdl::SdlPictureDecoder().decode(bytes);
}

bool tonvika_write_picture_png(const rt::Picture& picture, const std::string& path) {
  return rt::sdl::writePicturePng(picture, path);
}
