// GPU (or software renderer) textures made from pictures, kept while the picture lives and
// is being drawn.
#pragma once

#include <cstdint>
#include <memory>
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

class PictureTextures {
 public:
  PictureTextures(SDL_Renderer* renderer, int keepFrames);
  // The texture of a picture, made on first use; nullptr when SDL cannot make it.
  SDL_Texture* get(const PicturePtr& picture);
  // Whether the texture was made during this frame (a texture's address may be a dead one's).
  bool fresh(const SDL_Texture* texture) const;
  // Drops textures whose picture is gone or that were not drawn for keepFrames frames.
  void endFrame();
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::weak_ptr<const Picture> picture;
    TexturePtr texture;
    std::uint64_t lastUsed = 0;
  };
  SDL_Renderer* renderer_;
  int keepFrames_;
  std::uint64_t frame_ = 0;
  std::unordered_map<const Picture*, Entry> entries_;
  std::vector<const SDL_Texture*> fresh_;  // made this frame
};

}  // namespace rt::sdl
