#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/display/display.h"

namespace rt {

// ---- TextField -------------------------------------------------------------------------

void TextField::setText(std::string utf8) {
  if (utf8 == text_) return;
  text_ = std::move(utf8);
  invalidate();
}

void TextField::setFormat(TextFormat f) {
  format_ = std::move(f);
  invalidate();
}

void TextField::setBox(double w, double h) {
  boxWidth_ = w;
  boxHeight_ = h;
  invalidate();
}

double TextField::boxHeight() const { return autoSize_ ? layout().height : boxHeight_; }

void TextField::setWordWrap(bool on) {
  wordWrap_ = on;
  invalidate();
}

void TextField::setMultiline(bool on) {
  multiline_ = on;
  invalidate();
}

void TextField::setAutoSize(bool on) {
  autoSize_ = on;
  invalidate();
}

void TextField::setEditable(bool on) {
  if (editable_ == on) return;
  editable_ = on;
  invalidate();  // what the box shows depends on it
}

// A field that grows with its text shows all of it; a fixed box shows the lines that start in it.
double TextField::shownHeight() const {
  return autoSize_ ? std::numeric_limits<double>::infinity() : boxHeight_;
}

const TextLayout& TextField::layout() const {
  if (!layoutValid_) {
    layout_ = layoutText(*engine_, format_, text_, boxWidth_, wordWrap_, shownHeight());
    layoutValid_ = true;
  }
  return layout_;
}

const TextLayout& TextField::layoutDrawnAt(double aspect) const {
  constexpr double kSameAspect = 1e-6;
  if (std::abs(aspect - 1) < kSameAspect) return layout();
  if (std::abs(aspect - stretchedAspect_) >= kSameAspect) {
    stretchedLayout_ =
        layoutTextStretched(*engine_, format_, text_, boxWidth_, wordWrap_, aspect, shownHeight());
    stretchedAspect_ = aspect;
  }
  return stretchedLayout_;
}

const TextLayout& TextField::shownLayout(double aspect) const {
  const TextLayout& drawn = layoutDrawnAt(aspect);
  // Kept like the layouts: the painter asks for it and for the caret on every drawn frame.
  if (scrolledAspect_ != aspect) {
    scrolled_ = scrolledToEnd(drawn, aspect);
    scrolledAspect_ = aspect;
  }
  return scrolled_ ? *scrolled_ : drawn;
}

double TextField::caretWidth() const { return std::max(1.0, format_.size / 12); }

// The caret stands one unit after the text; the text ends where the caret still fits. Glyphs
// are measured at the drawn aspect and placed back in the field's units.
std::optional<TextLayout> TextField::scrolledToEnd(const TextLayout& drawn, double aspect) const {
  bool oneLine =
      editable_ && !multiline_ && drawn.lines.size() == 1 && !drawn.lines[0].runs.empty();
  double room = boxWidth_ - 1 - caretWidth();
  if (!oneLine) return std::nullopt;
  const TextLine& line = drawn.lines[0];
  if (line.runs.back().x + line.width <= room) return std::nullopt;
  std::string tail = text_.substr(tailStart(*engine_, format_, text_, room * aspect));
  TextLayout shown = drawn;
  double width = engine_->measure(format_, tail) / aspect;
  shown.lines[0].runs = {{std::move(tail), room - width, width}};
  shown.lines[0].width = width;
  shown.width = width;
  return shown;
}

Rect TextField::caretRect(double aspect) const {
  const TextLayout& shown = shownLayout(aspect);
  double x = format_.align == TextAlign::Center  ? boxWidth_ / 2
             : format_.align == TextAlign::Right ? boxWidth_
                                                 : 0;
  double y = 0;
  if (!shown.lines.empty()) {
    const TextLine& last = shown.lines.back();
    y = last.y;
    if (!last.runs.empty()) x = last.runs.back().x + last.runs.back().width;
  }
  return {x + 1, y, caretWidth(), engine_->metrics(format_).lineHeight};
}

void TextField::typeText(std::string_view utf8) {
  std::string typed;
  for (char c : utf8) {
    bool lineBreak = c == '\n' || c == '\r';
    if (!lineBreak || multiline_) typed += c;  // a single-line field takes no line breaks
  }
  if (typed.empty()) return;
  text_ += typed;
  invalidate();
  Event change;
  change.type = EventType::Change;
  change.target = change.currentTarget = this;
  dispatchHere(change);
}

void TextField::backspace() {
  if (text_.empty()) return;
  std::size_t cut = text_.size() - 1;
  // Step back over UTF-8 continuation bytes so a whole character goes.
  while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
  text_.erase(cut);
  invalidate();
  Event change;
  change.type = EventType::Change;
  change.target = change.currentTarget = this;
  dispatchHere(change);
}

}  // namespace rt
