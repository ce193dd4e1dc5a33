#include "runtime/sdl/sdl_picture_decoder.h"

#include <cstring>
#include <memory>

#include <SDL.h>
#include <SDL_image.h>

namespace rt::sdl {

namespace {

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// Only real picture formats: SDL_image would also take vector and text-based formats, which
// a server's error page could be mistaken for.
bool isPictureFormat(SDL_RWops* rw) {
  return IMG_isPNG(rw) || IMG_isJPG(rw) || IMG_isWEBP(rw) || IMG_isGIF(rw) || IMG_isBMP(rw);
}

}  // namespace

PicturePtr SdlPictureDecoder::decode(std::string_view bytes) const {
  if (bytes.empty()) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return nullptr;
  if (!isPictureFormat(rw)) {
    SDL_RWclose(rw);
    return nullptr;
  }
  SurfacePtr loaded(IMG_Load_RW(rw, 1));
  if (!loaded) return nullptr;
  // ARGB8888 is a native-endian 0xAARRGGBB word per pixel, straight alpha: Picture's layout.
  SurfacePtr argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) return nullptr;
  auto picture = std::make_shared<Picture>();
  picture->width = argb->w;
  picture->height = argb->h;
  picture->pixels.resize(static_cast<std::size_t>(argb->w) * static_cast<std::size_t>(argb->h));
  SDL_LockSurface(argb.get());
  for (int row = 0; row < argb->h; ++row) {
    const auto* src = static_cast<const unsigned char*>(argb->pixels) + static_cast<std::ptrdiff_t>(row) * argb->pitch;
    std::memcpy(&picture->pixels[static_cast<std::size_t>(row) * argb->w], src,
                static_cast<std::size_t>(argb->w) * sizeof(std::uint32_t));
  }
  SDL_UnlockSurface(argb.get());
  return picture;
}

}  // namespace rt::sdl
