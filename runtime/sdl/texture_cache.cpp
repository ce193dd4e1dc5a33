/*
 * Uploads pictures to SDL textures and finds the large one-colour areas in them. PictureTextures
 * files each texture under its picture's address with a weak reference, so the cache does not keep
 * pictures alive. Within a frame, get makes or finds the texture, after which fresh and core can
 * answer about it; endFrame closes the frame and drops what has gone stale. The pixels are copied
 * once, so a later change to the same picture would not show.
 */
#include "runtime/sdl/texture_cache.h"

#include <algorithm>
#include <utility>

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
  // The pitch is in bytes: four per pixel, rows without padding.
  SDL_UpdateTexture(texture.get(), nullptr, picture.pixels.data(), picture.width * 4);
  SDL_SetTextureBlendMode(texture.get(),
                          isOpaque(picture) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  return texture;
}

namespace {

// The longest run of lines (rows, or columns) for which lineIs holds: its start and length.
template <class LineIs>
std::pair<int, int> longestRun(int lines, LineIs lineIs) {
  int bestStart = 0, bestLength = 0;
  for (int start = 0, i = 0; i <= lines; ++i) {
    if (i < lines && lineIs(i)) continue;
    if (i - start > bestLength) {
      bestStart = start;
      bestLength = i - start;
    }
    start = i + 1;
  }
  return {bestStart, bestLength};
}

}  // namespace

std::optional<ColourCore> colourCore(const Picture& picture) {
  const int w = picture.width, h = picture.height;
  if (w <= 0 || h <= 0) return std::nullopt;
  auto at = [&](int x, int y) { return picture.pixels[std::size_t(y) * w + x]; };
  // A rounded rectangle's mask is its colour in the middle of its sides.
  const std::uint32_t argb = at(w / 2, h / 2);
  auto rowIs = [&](int y) {
    for (int x = 0; x < w; ++x)
      if (at(x, y) != argb) return false;
    return true;
  };
  auto columnIs = [&](int x) {
    for (int y = 0; y < h; ++y)
      if (at(x, y) != argb) return false;
    return true;
  };
  auto [y0, rows] = longestRun(h, rowIs);
  auto [x0, columns] = longestRun(w, columnIs);
  // The overlap of the two bands is counted once. A 100 x 100 mask with 80 full rows and 80 full
  // columns covers 8000 + 8000 - 6400 = 9600 pixels, well over half. Doubles keep the products
  // from overflowing an int.
  if (2 * (double(rows) * w + double(columns) * h - double(rows) * columns) < double(w) * h)
    return std::nullopt;
  return ColourCore{{x0, y0, columns, rows}, argb, w, h};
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
    // A failure is not remembered, so the next call tries again.
    if (!texture) return nullptr;
    fresh_.push_back(texture.get());
    it = entries_
             .emplace(picture.get(),
                      Entry{picture, std::move(texture), frame_, colourCore(*picture)})
             .first;
  }
  it->second.lastUsed = frame_;
  return it->second.texture.get();
}

bool PictureTextures::fresh(const SDL_Texture* texture) const {
  return std::find(fresh_.begin(), fresh_.end(), texture) != fresh_.end();
}

const ColourCore* PictureTextures::core(const PicturePtr& picture) const {
  auto it = entries_.find(picture.get());
  if (it == entries_.end() || !it->second.core) return nullptr;
  // Points into the entry, so it is valid only until that entry is dropped or replaced.
  return &*it->second.core;
}

void PictureTextures::endFrame() {
  ++frame_;
  // The list must not outlive the frame: a texture made later could get the address of a destroyed
  // one.
  fresh_.clear();
  libs::dropStale(entries_, frame_, keepFrames_,
                  [](const auto& entry) { return entry.picture.expired(); });
}

}  // namespace rt::sdl
