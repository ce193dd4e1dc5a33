#include "runtime/sdl/sdl_picture_decoder.h"

#include <memory>

#include <SDL.h>
#include <SDL_image.h>

#include "runtime/picture/picture_size.h"

namespace rt::sdl {

namespace {

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// The loader of the format the header showed. SDL_image's own detection would also take vector
// and text-based formats (a WebP header followed by "<svg" goes to its SVG loader), which a
// server's error page could be mistaken for.
SDL_Surface* loadAs(PictureFormat format, SDL_RWops* rw) {
  switch (format) {
    case PictureFormat::Png: return IMG_LoadPNG_RW(rw);
    case PictureFormat::Jpeg: return IMG_LoadJPG_RW(rw);
    case PictureFormat::Webp: return IMG_LoadWEBP_RW(rw);
    case PictureFormat::Bmp: return IMG_LoadBMP_RW(rw);
  }
  return nullptr;
}

SurfacePtr load(PictureFormat format, std::string_view bytes) {
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return nullptr;
  SurfacePtr surface(loadAs(format, rw));
  SDL_RWclose(rw);
  return surface;
}

// The decoded surface is converted straight into the picture's own pixels: no third copy.
PicturePtr convert(SDL_Surface& decoded) {
  auto picture = std::make_shared<Picture>();
  picture->width = decoded.w;
  picture->height = decoded.h;
  picture->pixels.resize(static_cast<std::size_t>(decoded.w) * static_cast<std::size_t>(decoded.h));
  // ARGB8888 is a native-endian 0xAARRGGBB word per pixel, straight alpha: Picture's layout.
  SurfacePtr target(SDL_CreateRGBSurfaceWithFormatFrom(
      picture->pixels.data(), decoded.w, decoded.h, 32, decoded.w * 4, SDL_PIXELFORMAT_ARGB8888));
  if (!target) return nullptr;
  SDL_SetSurfaceBlendMode(&decoded, SDL_BLENDMODE_NONE);  // copied as it is, alpha and all
  if (SDL_BlitSurface(&decoded, nullptr, target.get(), nullptr) != 0) return nullptr;
  return picture;
}

}  // namespace

bool writePicturePng(const Picture& picture, const std::string& path) {
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(picture.pixels.data()), picture.width, picture.height, 32,
      picture.width * 4, SDL_PIXELFORMAT_ARGB8888));
  return surface && IMG_SavePNG(surface.get(), path.c_str()) == 0;
}

PicturePtr SdlPictureDecoder::decode(std::string_view bytes) const {
  std::optional<PictureHeader> header = readPictureHeader(bytes);
  if (!header || !isAcceptablePictureSize(header->size)) return nullptr;
  SurfacePtr decoded = load(header->format, bytes);
  // The header read above is ours; a decoder that reads another size from it is not trusted.
  if (!decoded || !isAcceptablePictureSize({decoded->w, decoded->h})) return nullptr;
  return convert(*decoded);
}

}  // namespace rt::sdl
