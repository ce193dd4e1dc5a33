/*
 * Draws each text run once through the engine's rasterizer, uploads it as a blending texture and
 * hands that out until it goes unused for too long. Call endFrame after each frame: it ages the
 * runs and ends their being fresh.
 */
#include "runtime/sdl/text_painter.h"

#include <cmath>

#include "runtime/libs/frame_cache.h"

namespace rt::sdl {

TextPainter::TextPainter(SDL_Renderer* renderer, int keepFrames)
    : renderer_(renderer), keepFrames_(keepFrames) {}

TextPainter::Run TextPainter::run(const TextEngine& engine, const TextFormat& format,
                                  double pixelSize, std::string_view utf8) {
  auto rasterizer = dynamic_cast<const TextRasterizer*>(&engine);
  if (!rasterizer || utf8.empty() || pixelSize <= 0) return {};
  // Sizes are told apart in eighths of a pixel: 12.05 and 12 share a texture, 12.1 gets its own.
  Key key{format.font, format.bold, static_cast<int>(std::lround(pixelSize * 8)),
          std::string(utf8)};
  auto it = runs_.find(key);
  if (it == runs_.end()) {
    Entry entry;
    entry.made = frame_;
    if (SurfacePtr surface = rasterizer->renderWhite(format, pixelSize, utf8)) {
      entry.texture.reset(SDL_CreateTextureFromSurface(renderer_, surface.get()));
      entry.width = surface->w;
      entry.height = surface->h;
      if (entry.texture) SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
    }
    // Stored even without a texture, so a run that failed is not rendered again every frame.
    it = runs_.emplace(std::move(key), std::move(entry)).first;
  }
  it->second.lastUsed = frame_;
  return {it->second.texture.get(), it->second.width, it->second.height, it->second.made == frame_};
}

void TextPainter::endFrame() {
  ++frame_;
  libs::dropStale(runs_, frame_, keepFrames_);
}

}  // namespace rt::sdl
