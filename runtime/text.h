// Text formats, measurement and line layout. Measurement comes from the real fonts in every
// backend, so a layout computed headless matches the desktop.
#pragma once

#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/geometry.h"

namespace rt {

enum class TextAlign { Left, Center, Right, Justify };
// Lets GoogleTest print the value by its name.
void PrintTo(TextAlign value, std::ostream* out);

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

// What a field shows of its text. Lines that would start at or below `height` are left out
// (the first line always stays), and with cutAtEdges a run that reaches past the box's left or
// right edge keeps only the characters that reach into the box (one on an edge stays whole).
// A text of megabytes in a small box then costs what the box shows.
struct TextWindow {
  double height = std::numeric_limits<double>::infinity();
  bool cutAtEdges = false;
};

// Breaks text into lines (at "\n" always, and at word boundaries when wrapping to wrapWidth)
// and places them according to the format's alignment inside boxWidth. A line's width is that
// of its whole text, also where the window cuts its runs.
TextLayout layoutText(const TextEngine& engine, const TextFormat& format, std::string_view utf8,
                      double boxWidth, bool wordWrap, TextWindow window = {});

// The characters of `run` (whose whole text is `width` wide) that reach into [left, right],
// measured piece by piece from its start and only as far as `right`.
TextRun cutRun(const TextEngine& engine, const TextFormat& format, const TextRun& run, double width, double left,
               double right);

}  // namespace rt
