// Text measurement with the real fonts through SDL_ttf (TTF_Init only: no window needed).
// "Arial" and "Helvetica Neue" map to Liberation Sans (metric-compatible with both); any
// character that font lacks (the flat sign U+266D) is taken from DejaVu Sans. SDL_ttf does
// no fallback by itself, so a line is split into runs of one font each; the renderer draws
// the same runs with the same fonts.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <SDL_ttf.h>

#include "runtime/sdl/text_painter.h"
#include "runtime/text/text.h"

namespace rt::sdl {

enum class FontRole { Main, Fallback };
struct FontRun {
  std::string text;  // UTF-8
  FontRole role = FontRole::Main;
};

struct FontFiles {
  std::string sans;      // regular
  std::string sansBold;  // bold
  std::string fallback;  // per-glyph fallback, regular (bold is synthesised)
};

class TtfTextEngine : public TextEngine, public TextRasterizer {
 public:
  // The fonts of the build settings.
  TtfTextEngine();
  // Throws std::runtime_error when SDL_ttf cannot start.
  explicit TtfTextEngine(FontFiles files);
  ~TtfTextEngine() override;
  TtfTextEngine(const TtfTextEngine&) = delete;
  TtfTextEngine& operator=(const TtfTextEngine&) = delete;

  double measure(const TextFormat& format, std::string_view utf8) const override;
  FontMetrics metrics(const TextFormat& format) const override;

  // The line split into runs of one font each, in order.
  std::vector<FontRun> splitRuns(const TextFormat& format, std::string_view utf8) const;
  // The font for the format's size and weight in that role, opened on first use and kept
  // (never null: a font file that cannot be read throws std::runtime_error). Each file is read
  // once; its sizes are opened from the bytes in memory.
  TTF_Font* font(const TextFormat& format, FontRole role) const;
  // Font sizes are whole pixels.
  static int pixelSize(const TextFormat& format);

  // The line drawn in white with the same runs and fonts, at pixelSize (the format's size
  // times the scale it is shown at); runs sit on the main font's baseline.
  SurfacePtr renderWhite(const TextFormat& format, double pixelSize,
                         std::string_view utf8) const override;

 private:
  struct FontCloser {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
  };
  struct BytesFreer {
    void operator()(void* bytes) const { SDL_free(bytes); }
  };
  struct FileBytes {
    std::unique_ptr<void, BytesFreer> data;
    std::size_t size = 0;
  };
  const FileBytes& fileBytes(const std::string& path) const;
  using FontKey = std::tuple<FontRole, bool, int>;  // role, bold, pixel size
  FontFiles files_;
  mutable std::map<std::string, FileBytes> bytes_;  // outlive the fonts opened from them
  mutable std::map<FontKey, std::unique_ptr<TTF_Font, FontCloser>> fonts_;
};

}  // namespace rt::sdl
