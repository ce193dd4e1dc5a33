// Textures of text runs for the painter, cached by font, size and text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include <SDL_render.h>
#include <SDL_surface.h>

#include "runtime/sdl/texture_cache.h"
#include "runtime/text/text.h"

namespace rt::sdl {

// A text engine that can also draw: a run of one line in white on transparent (alpha is the
// glyph coverage, so the painter tints it to any colour), its fonts opened at pixelSize.
class TextRasterizer {
 public:
  virtual ~TextRasterizer() = default;
  virtual SurfacePtr renderWhite(const TextFormat& format, double pixelSize,
                                 std::string_view utf8) const = 0;
};

class TextPainter {
 public:
  TextPainter(SDL_Renderer* renderer, int keepFrames);

  struct Run {
    SDL_Texture* texture = nullptr;  // owned by the painter; null for nothing to draw
    int width = 0;
    int height = 0;
    bool fresh = false;  // made this frame
  };
  // The run drawn with the engine's fonts; nothing when the engine cannot draw.
  Run run(const TextEngine& engine, const TextFormat& format, double pixelSize,
          std::string_view utf8);
  void endFrame();

 private:
  using Key = std::tuple<std::string, bool, int, std::string>;  // font, bold, size in 1/8 px, text
  struct Entry {
    TexturePtr texture;
    int width = 0, height = 0;
    std::uint64_t lastUsed = 0;
    std::uint64_t made = 0;
  };
  SDL_Renderer* renderer_;
  int keepFrames_;
  std::uint64_t frame_ = 0;
  std::map<Key, Entry> runs_;
};

}  // namespace rt::sdl
