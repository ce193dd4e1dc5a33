/*
 * Measures and draws lines of text through SDL_ttf, cutting each line into runs that a single font
 * can show. Both measure and renderWhite take their runs from splitRuns and each run's font from
 * font(), so widths and pictures follow the same division. font() opens a size on first need from
 * bytes that fileBytes() keeps. Both caches fill inside const methods without a lock, so calls on
 * one engine must not overlap.
 */
#include "runtime/sdl/ttf_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "tonvika_settings.h"

namespace rt::sdl {

namespace {

// Decodes the UTF-8 character at s[i] and moves i past it; a broken sequence gives U+FFFD.
std::uint32_t nextCodePoint(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  int extra = lead < 0x80           ? 0
              : (lead >> 5) == 0x6  ? 1
              : (lead >> 4) == 0xE  ? 2
              : (lead >> 3) == 0x1E ? 3
                                    : -1;
  // A sequence cut off by the end of the string counts as broken. Here and below just one byte is
  // skipped, so the bytes after a bad lead are decoded afresh and the loop in splitRuns still
  // moves forward.
  if (extra < 0 || i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead's payload bits: for E2 99 AD, extra is 2 and E2 & 0F gives 2; 99 then
  // makes it 0x99 and AD makes it 0x266D.
  std::uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

}  // namespace

TtfTextEngine::TtfTextEngine()
    : TtfTextEngine(FontFiles{tonvika::settings::fontSans, tonvika::settings::fontSansBold,
                              tonvika::settings::fontFallback}) {}

TtfTextEngine::TtfTextEngine(FontFiles files) : files_(std::move(files)) {
  if (TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
}

TtfTextEngine::~TtfTextEngine() {
  fonts_.clear();  // fonts close before the library goes
  TTF_Quit();
}

int TtfTextEngine::pixelSize(const TextFormat& format) {
  // Halves round away from zero, so 12.5 opens as 13; a size of 0.3 is raised to 1.
  return std::max(1, static_cast<int>(std::lround(format.size)));
}

const TtfTextEngine::FileBytes& TtfTextEngine::fileBytes(const std::string& path) const {
  auto found = bytes_.find(path);
  if (found != bytes_.end()) return found->second;
  FileBytes bytes;
  bytes.data.reset(SDL_LoadFile(path.c_str(), &bytes.size));
  if (!bytes.data) throw std::runtime_error("font " + path + ": " + SDL_GetError());
  // Map entries stay put when others are added, so the returned reference remains valid.
  return bytes_.emplace(path, std::move(bytes)).first->second;
}

TTF_Font* TtfTextEngine::font(const TextFormat& format, FontRole role) const {
  FontKey key{role, format.bold, pixelSize(format)};
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second.get();
  const std::string& path = role == FontRole::Fallback ? files_.fallback
                            : format.bold              ? files_.sansBold
                                                       : files_.sans;
  const FileBytes& bytes = fileBytes(path);
  // The 1 lets SDL_ttf close the RWops with the font, but the memory beneath still belongs to
  // bytes_ and is read for as long as the font is open.
  TTF_Font* opened =
      TTF_OpenFontRW(SDL_RWFromConstMem(bytes.data.get(), int(bytes.size)), 1, pixelSize(format));
  if (!opened) throw std::runtime_error("font " + path + ": " + TTF_GetError());
  if (role == FontRole::Fallback && format.bold) TTF_SetFontStyle(opened, TTF_STYLE_BOLD);
  fonts_.emplace(key, std::unique_ptr<TTF_Font, FontCloser>(opened));
  return opened;
}

std::vector<FontRun> TtfTextEngine::splitRuns(const TextFormat& format,
                                              std::string_view utf8) const {
  std::vector<FontRun> runs;
  TTF_Font* main = font(format, FontRole::Main);
  TTF_Font* fallback = nullptr;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t start = i;
    std::uint32_t cp = nextCodePoint(utf8, i);
    FontRole role = FontRole::Main;
    // Control characters stay in the main run, as does a character that neither font has. If only
    // the fallback has U+266D, "B♭7" becomes three runs: main, fallback, main.
    if (cp >= 0x20 && !TTF_GlyphIsProvided32(main, cp)) {
      if (!fallback) fallback = font(format, FontRole::Fallback);
      if (TTF_GlyphIsProvided32(fallback, cp)) role = FontRole::Fallback;
    }
    if (runs.empty() || runs.back().role != role) runs.push_back({"", role});
    runs.back().text.append(utf8.substr(start, i - start));
  }
  return runs;
}

double TtfTextEngine::measure(const TextFormat& format, std::string_view utf8) const {
  double width = 0;
  for (const FontRun& run : splitRuns(format, utf8)) {
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font(format, run.role), run.text.c_str(), &w, &h) == 0) width += w;
  }
  return width;
}

FontMetrics TtfTextEngine::metrics(const TextFormat& format) const {
  TTF_Font* f = font(format, FontRole::Main);
  return {double(TTF_FontAscent(f)), double(-TTF_FontDescent(f)), double(TTF_FontLineSkip(f))};
}

SurfacePtr TtfTextEngine::renderWhite(const TextFormat& format, double pixelSize,
                                      std::string_view utf8) const {
  TextFormat sized = format;
  sized.size = pixelSize;
  std::vector<std::pair<SurfacePtr, int>> pieces;  // each run's picture and its top
  const int ascent = TTF_FontAscent(font(sized, FontRole::Main));
  int width = 0, height = TTF_FontHeight(font(sized, FontRole::Main));
  for (const FontRun& run : splitRuns(sized, utf8)) {
    TTF_Font* f = font(sized, run.role);
    SurfacePtr piece(TTF_RenderUTF8_Blended(f, run.text.c_str(), SDL_Color{255, 255, 255, 255}));
    if (!piece) continue;
    // Puts the run on the main baseline: with a main ascent of 18 and a fallback ascent of 20, top
    // is -2 and the piece's first two rows fall outside the line.
    int top = ascent - TTF_FontAscent(f);
    width += piece->w;
    height = std::max(height, top + piece->h);
    pieces.emplace_back(std::move(piece), top);
  }
  if (width == 0) return nullptr;
  SurfacePtr line(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!line) return nullptr;
  SDL_FillRect(line.get(), nullptr, 0);
  int x = 0;
  for (auto& [piece, top] : pieces) {
    // copied as they are, coverage and all
    SDL_SetSurfaceBlendMode(piece.get(), SDL_BLENDMODE_NONE);
    SDL_Rect to{x, top, piece->w, piece->h};  // SDL clips what sticks out above
    SDL_BlitSurface(piece.get(), nullptr, line.get(), &to);
    // The blit writes the clipped rectangle back into `to`, so the step uses the piece's own
    // width.
    x += piece->w;
  }
  return line;
}

}  // namespace rt::sdl
