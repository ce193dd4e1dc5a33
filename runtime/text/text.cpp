#include "runtime/text/text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rt {

namespace {

// A word and the blanks in front of it.
struct Token {
  std::string_view lead;
  std::string_view word;
};

// How far a width summed from two separately measured pieces may be from the width of the
// two measured together (whole-pixel rounding of each, kerning across the seam).
constexpr double kSeamDoubtPx = 2;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<Token> tokenize(std::string_view paragraph) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < paragraph.size()) {
    std::size_t leadStart = i;
    while (i < paragraph.size() && isBlank(paragraph[i])) ++i;
    std::size_t wordStart = i;
    while (i < paragraph.size() && !isBlank(paragraph[i])) ++i;
    tokens.push_back({paragraph.substr(leadStart, wordStart - leadStart),
                      paragraph.substr(wordStart, i - wordStart)});
  }
  return tokens;
}

std::vector<std::string_view> splitParagraphs(std::string_view text) {
  std::vector<std::string_view> paragraphs;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    paragraphs.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;  // CR LF is one break
    start = i + 1;
  }
  paragraphs.push_back(text.substr(start));
  return paragraphs;
}

std::size_t nextCharEnd(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// One line in the making: its words (for justification) and its text (for measuring).
struct PendingLine {
  std::vector<std::string> words;
  std::string text;
  bool wrapped = false;  // ended by wrapping, not by the paragraph's end
};

class LineBreaker {
 public:
  LineBreaker(const TextEngine& engine, const TextFormat& format, double width)
      : engine_(engine), format_(format), width_(width) {}

  // At most maxLines lines: the rest of the paragraph is dropped.
  std::vector<PendingLine> breakParagraph(std::string_view paragraph, bool wrap,
                                          std::size_t maxLines) {
    lines_.clear();
    current_ = {};
    lineWidth_ = 0;
    seams_ = 0;
    maxLines_ = maxLines;
    std::vector<Token> tokens = tokenize(paragraph);
    for (std::size_t i = 0; i < tokens.size() && lines_.size() < maxLines; ++i) {
      wrap ? place(tokens[i], i == 0) : append(tokens[i]);
    }
    if (lines_.size() < maxLines) lines_.push_back(current_);
    lines_.resize(std::min(lines_.size(), maxLines));
    return std::move(lines_);
  }

 private:
  bool fits(const std::string& text) const { return engine_.measure(format_, text) <= width_; }

  // Whether the current line still fits with `piece` appended; when it does, the line's width
  // includes it. Measuring the whole line for every word would make long texts slow, so the
  // width is kept as a sum of measured pieces, which can be off by the rounding and kerning
  // at each seam; only a sum too close to the edge to tell is measured again in one go.
  bool fitsWith(std::string_view piece) {
    double sum = lineWidth_ + engine_.measure(format_, piece);
    double doubt = kSeamDoubtPx * double(seams_ + 1);
    if (sum + doubt <= width_) {
      lineWidth_ = sum;
      ++seams_;
      return true;
    }
    if (sum - doubt > width_) return false;
    double exact = engine_.measure(format_, current_.text + std::string(piece));
    if (exact > width_) return false;
    lineWidth_ = exact;
    seams_ = 0;
    return true;
  }

  void append(const Token& t) {
    current_.text.append(t.lead);
    if (!t.word.empty()) addWord(t.word);
  }

  void place(const Token& t, bool paragraphStart) {
    // Blanks that a wrap put at the start of a line are dropped; a paragraph's indent stays.
    std::string_view lead = current_.text.empty() && !paragraphStart ? std::string_view() : t.lead;
    if (t.word.empty()) {  // blanks at the paragraph's end: kept while they fit
      if (fitsWith(lead)) current_.text.append(lead);
      return;
    }
    if (fitsWith(std::string(lead) + std::string(t.word))) {
      current_.text.append(lead);
      addWord(t.word);
      return;
    }
    if (current_.words.empty()) {
      current_.text.append(lead);
    } else {
      breakLine();
    }
    startLineWith(t.word);
  }

  void addWord(std::string_view word) {
    current_.text.append(word);
    current_.words.emplace_back(word);
  }

  void breakLine() {
    current_.wrapped = true;
    lines_.push_back(std::move(current_));
    current_ = {};
    lineWidth_ = 0;
    seams_ = 0;
  }

  // A word wider than the box is cut between characters (at least one per line).
  void startLineWith(std::string_view word) {
    while (lines_.size() < maxLines_ && !fits(current_.text + std::string(word))) {
      std::size_t cut = nextCharEnd(word, 0);
      while (cut < word.size()) {
        std::size_t more = nextCharEnd(word, cut);
        if (!fits(current_.text + std::string(word.substr(0, more)))) break;
        cut = more;
      }
      if (cut >= word.size()) break;
      addWord(word.substr(0, cut));
      word.remove_prefix(cut);
      breakLine();
    }
    addWord(word);
    lineWidth_ = engine_.measure(format_, current_.text);
    seams_ = 0;
  }

  const TextEngine& engine_;
  const TextFormat& format_;
  double width_;
  std::vector<PendingLine> lines_;
  PendingLine current_;
  double lineWidth_ = 0;
  int seams_ = 0;  // pieces summed into lineWidth_ since it was last measured whole
  std::size_t maxLines_ = 0;
};

// A wrapped line spread word by word to both edges of the box.
TextLine justifiedLine(const TextEngine& engine, const TextFormat& format, const PendingLine& line,
                       double boxWidth) {
  TextLine out;
  double wordsWidth = 0;
  std::vector<double> widths;
  for (const auto& w : line.words) {
    widths.push_back(engine.measure(format, w));
    wordsWidth += widths.back();
  }
  double gap = (boxWidth - wordsWidth) / double(line.words.size() - 1);
  double x = 0;
  for (std::size_t i = 0; i < line.words.size(); ++i) {
    out.runs.push_back({line.words[i], x, widths[i]});
    x += widths[i] + gap;
  }
  out.width = boxWidth;
  return out;
}

TextLine placedLine(const TextEngine& engine, const TextFormat& format, const PendingLine& line,
                    double boxWidth) {
  if (format.align == TextAlign::Justify && line.wrapped && line.words.size() > 1) {
    return justifiedLine(engine, format, line, boxWidth);
  }
  TextLine out;
  out.width = line.text.empty() ? 0 : engine.measure(format, line.text);
  double x = 0;
  if (format.align == TextAlign::Center) x = (boxWidth - out.width) / 2;
  if (format.align == TextAlign::Right) x = boxWidth - out.width;
  if (!line.text.empty()) out.runs.push_back({line.text, x, out.width});
  return out;
}

constexpr std::size_t kCutPiece = 32;  // characters measured together while cutting a run

std::size_t afterChars(std::string_view s, std::size_t i, std::size_t count) {
  while (count-- > 0 && i < s.size()) i = nextCharEnd(s, i);
  return i;
}

// The character of s[from, to) that holds `edge`, when the piece starts at x: its start, with x
// moved to its left side; `to` when the piece ends before the edge.
std::size_t charAtEdge(const TextEngine& engine, const TextFormat& format, std::string_view s,
                       std::size_t from, std::size_t to, double& x, double edge) {
  for (std::size_t c = from; c < to;) {
    std::size_t next = nextCharEnd(s, c);
    double w = engine.measure(format, s.substr(c, next - c));
    if (x + w > edge) return c;
    x += w;
    c = next;
  }
  return to;
}

TextRun placedPart(const TextEngine& engine, const TextFormat& format, std::string_view part,
                   double x) {
  return {std::string(part), x, engine.measure(format, part)};
}

}  // namespace

TextRun cutRun(const TextEngine& engine, const TextFormat& format, const TextRun& run, double left,
               double right) {
  if (run.x >= left && run.x + run.width <= right) return run;
  std::string_view text = run.text;
  std::size_t first = std::string_view::npos;
  double firstX = run.x;
  double x = run.x;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = afterChars(text, i, kCutPiece);
    double w = engine.measure(format, text.substr(i, end - i));
    if (first == std::string_view::npos && x + w > left) {
      firstX = x;
      first = charAtEdge(engine, format, text, i, end, firstX, left);
    }
    if (x + w >= right) {
      double edgeX = x;
      std::size_t last = charAtEdge(engine, format, text, i, end, edgeX, right);
      if (last < end && edgeX < right) last = nextCharEnd(text, last);  // it reaches into the box
      if (first == std::string_view::npos || first >= last) return {"", run.x, 0};
      return placedPart(engine, format, text.substr(first, last - first), firstX);
    }
    x += w;
    i = end;
  }
  if (first == std::string_view::npos) return {"", run.x, 0};
  return placedPart(engine, format, text.substr(first), firstX);
}

TextLayout layoutText(const TextEngine& engine, const TextFormat& format, std::string_view utf8,
                      double boxWidth, bool wordWrap, double shownHeight) {
  TextLayout layout;
  if (utf8.empty()) return layout;
  const FontMetrics m = engine.metrics(format);
  const double step = m.lineHeight + format.leading;
  // Lines past the window are not broken at all: a wrapped text of megabytes in a two-line box
  // is broken into two lines.
  const double shownLines = std::max(1.0, std::ceil(shownHeight / step));
  const std::size_t maxLines = shownLines >= double(std::numeric_limits<std::size_t>::max())
                                   ? std::numeric_limits<std::size_t>::max()
                                   : static_cast<std::size_t>(shownLines);
  LineBreaker breaker(engine, format, boxWidth);
  for (std::string_view paragraph : splitParagraphs(utf8)) {
    if (layout.lines.size() >= maxLines) break;
    for (const PendingLine& pending :
         breaker.breakParagraph(paragraph, wordWrap, maxLines - layout.lines.size())) {
      TextLine line = placedLine(engine, format, pending, boxWidth);
      line.y = double(layout.lines.size()) * step;
      layout.width = std::max(layout.width, line.width);
      layout.lines.push_back(std::move(line));
    }
  }
  std::size_t n = layout.lines.size();
  layout.height = double(n) * m.lineHeight + double(n - 1) * format.leading;
  return layout;
}

// Tails grow in width with their length, so the search doubles the tail until it is wide
// enough and then halves the step: a few measurements of short tails, however long the text.
std::size_t tailStart(const TextEngine& engine, const TextFormat& format, std::string_view utf8,
                      double width) {
  std::vector<std::size_t> starts;  // where each character begins
  for (std::size_t i = 0; i < utf8.size(); i = nextCharEnd(utf8, i)) starts.push_back(i);
  if (starts.empty()) return 0;
  auto wideEnough = [&](std::size_t count) {
    return engine.measure(format, utf8.substr(starts[starts.size() - count])) >= width;
  };
  std::size_t narrow = 0, wide = 1;  // characters in a tail known too narrow, one to try
  while (wide < starts.size() && !wideEnough(wide)) {
    narrow = wide;
    wide = std::min(wide * 2, starts.size());
  }
  if (wide >= starts.size() && !wideEnough(starts.size())) return 0;
  while (wide - narrow > 1) {
    std::size_t middle = narrow + (wide - narrow) / 2;
    (wideEnough(middle) ? wide : narrow) = middle;
  }
  return starts[starts.size() - wide];
}

TextLayout layoutTextStretched(const TextEngine& engine, const TextFormat& format,
                               std::string_view utf8, double boxWidth, bool wordWrap, double aspect,
                               double shownHeight) {
  TextLayout layout = layoutText(engine, format, utf8, boxWidth * aspect, wordWrap, shownHeight);
  for (TextLine& line : layout.lines) {
    for (TextRun& run : line.runs) {
      run.x /= aspect;
      run.width /= aspect;
    }
    line.width /= aspect;
  }
  layout.width /= aspect;
  return layout;
}

}  // namespace rt
