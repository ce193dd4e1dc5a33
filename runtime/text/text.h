// Text formats, measurement and line layout. Measurement comes from the real fonts in every
// backend, so a layout computed headless matches the desktop.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/geometry.h"

namespace rt {

enum class TextAlign { Left, Center, Right, Justify };
struct TextFormat {
  std::string font = "Arial";  // "Arial" and "Helvetica Neue" both map to Liberation Sans
  double size = 24;            // pixels in the field's own coordinates
  Color color = 0x000000;
  bool bold = false;
  TextAlign align = TextAlign::Left;
  double leading = 0;  // extra space between lines
};

struct FontMetrics {
  double ascent = 0;
  double descent = 0;
  double lineHeight = 0;
};

class TextEngine {
 public:
  virtual ~TextEngine() = default;
  // Advance width of a UTF-8 run on one line, glyphs missing in the main font taken from the
  // fallback font.
  virtual double measure(const TextFormat& format, std::string_view utf8) const = 0;
  virtual FontMetrics metrics(const TextFormat& format) const = 0;
};

using TextEnginePtr = std::shared_ptr<const TextEngine>;

// One placed piece of a line: justified lines are placed word by word.
struct TextRun {
  std::string text;
  double x = 0;
  double width = 0;
};

struct TextLine {
  std::vector<TextRun> runs;
  double y = 0;  // top of the line
  double width = 0;
};

struct TextLayout {
  std::vector<TextLine> lines;
  double width = 0;   // widest line
  double height = 0;  // all lines
};

// Breaks text into lines (at "\n" always; with wordWrap also where a line would pass boxWidth,
// between words, or inside a word wider than the box) and places them according to the
// format's alignment inside boxWidth. Lines that would start at or below shownHeight are left
// out (the first line always stays): a text of megabytes in a box of two lines is broken into
// two lines.
TextLayout layoutText(const TextEngine& engine, const TextFormat& format, std::string_view utf8,
                      double boxWidth, bool wordWrap,
                      double shownHeight = std::numeric_limits<double>::infinity());

// The characters of `run` that reach into [left, right] (one on an edge stays whole), measured
// piece by piece from its start and only as far as `right`: what a box shows of a long line.
TextRun cutRun(const TextEngine& engine, const TextFormat& format, const TextRun& run, double left,
               double right);

// Where the shortest end of a one-line text begins that is at least `width` wide (0 when the
// whole text is narrower): what a box of that width shows of a long line kept at its end.
std::size_t tailStart(const TextEngine& engine, const TextFormat& format, std::string_view utf8,
                      double width);

// The layout of a field drawn `aspect` times as wide as high (its horizontal scale over its
// vertical one). Glyphs are drawn at the vertical scale, so the lines are broken and aligned
// in a box `aspect` times as wide in glyph units; the x positions and widths come back in the
// field's own units, where the horizontal scale places them.
TextLayout layoutTextStretched(const TextEngine& engine, const TextFormat& format,
                               std::string_view utf8, double boxWidth, bool wordWrap, double aspect,
                               double shownHeight = std::numeric_limits<double>::infinity());

}  // namespace rt
