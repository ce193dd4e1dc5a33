#include "runtime/sdl/texture_cache.h"

#include <algorithm>

#include "runtime/libs/frame_cache.h"

namespace rt::sdl {

bool isOpaque(const Picture& picture) {
  return std::all_of(picture.pixels.begin(), picture.pixels.end(),
                     [](std::uint32_t p) { return (p >> 24) == 0xFF; });
}

TexturePtr makeTexture(SDL_Renderer* renderer, const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return nullptr;
  TexturePtr texture(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                       picture.width, picture.height));
  if (!texture) return nullptr;
  SDL_UpdateTexture(texture.get(), nullptr, picture.pixels.data(), picture.width * 4);
  SDL_SetTextureBlendMode(texture.get(),
                          isOpaque(picture) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  return texture;
}

PictureTextures::PictureTextures(SDL_Renderer* renderer, int keepFrames)
    : renderer_(renderer), keepFrames_(keepFrames) {}

SDL_Texture* PictureTextures::get(const PicturePtr& picture) {
  if (!picture) return nullptr;
  auto it = entries_.find(picture.get());
  // A dead picture's address can be reused by a new one: its entry is no match.
  if (it != entries_.end() && it->second.picture.lock() != picture) {
    entries_.erase(it);
    it = entries_.end();
  }
  if (it == entries_.end()) {
    TexturePtr texture = makeTexture(renderer_, *picture);
    if (!texture) return nullptr;
    fresh_.push_back(texture.get());
    it = entries_.emplace(picture.get(), Entry{picture, std::move(texture), frame_}).first;
  }
  it->second.lastUsed = frame_;
  return it->second.texture.get();
}

bool PictureTextures::fresh(const SDL_Texture* texture) const {
  return std::find(fresh_.begin(), fresh_.end(), texture) != fresh_.end();
}

void PictureTextures::endFrame() {
  ++frame_;
  fresh_.clear();
  libs::dropStale(entries_, frame_, keepFrames_,
                  [](const auto& entry) { return entry.picture.expired(); });
}

}  // namespace rt::sdl
