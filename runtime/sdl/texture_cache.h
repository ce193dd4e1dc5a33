// GPU (or software renderer) textures made from pictures, kept while the picture lives and
// is being drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <SDL_render.h>
#include <SDL_surface.h>

#include "runtime/picture/picture.h"

namespace rt::sdl {

struct TextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;
struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Whether every pixel of the picture is fully opaque.
bool isOpaque(const Picture& picture);
// A texture holding the picture's pixels (straight alpha); null on failure. It blends, unless
// the picture is opaque: then it is copied as it is, which costs the rasteriser less.
TexturePtr makeTexture(SDL_Renderer* renderer, const Picture& picture);

// The part of a picture that is all one colour, which the rasteriser fills faster than it copies:
// the whole picture, or a cross through it (a rounded rectangle's mask but for its corners). The
// columns band.x .. band.x + band.w are the colour from top to bottom, and the rows band.y ..
// band.y + band.h from side to side.
struct ColourCore {
  SDL_Rect band{};
  std::uint32_t argb = 0;     // straight alpha
  int width = 0, height = 0;  // the picture's
  bool whole() const { return band.w == width && band.h == height; }
};
// The picture's cross of one colour, where its bands cover at least half of it; nothing
// otherwise.
std::optional<ColourCore> colourCore(const Picture& picture);

class PictureTextures {
 public:
  PictureTextures(SDL_Renderer* renderer, int keepFrames);
  // The texture of a picture, made on first use; nullptr when SDL cannot make it.
  SDL_Texture* get(const PicturePtr& picture);
  // Whether the texture was made during this frame (a texture's address may be a dead one's).
  bool fresh(const SDL_Texture* texture) const;
  // The one-colour part of a picture got this frame; null when it has none.
  const ColourCore* core(const PicturePtr& picture) const;
  // Drops textures whose picture is gone or that were not drawn for keepFrames frames.
  void endFrame();
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::weak_ptr<const Picture> picture;
    TexturePtr texture;
    std::uint64_t lastUsed = 0;
    std::optional<ColourCore> core;
  };
  SDL_Renderer* renderer_;
  int keepFrames_;
  std::uint64_t frame_ = 0;
  std::unordered_map<const Picture*, Entry> entries_;
  std::vector<const SDL_Texture*> fresh_;  // made this frame
};

}  // namespace rt::sdl
