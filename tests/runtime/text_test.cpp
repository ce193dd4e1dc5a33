/*
 * Checks how text is broken into lines, placed in a box and limited to what the box shows. The
 * cases for layoutText and TextField run on an engine of fixed character widths, so the expected
 * positions can be worked out by hand. A second engine rounds its measurements, to show that
 * breaks depend on the width of a whole line. The last group runs on the SDL fonts, where exact
 * pixels depend on the font, so it mostly checks relations and tolerances.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runtime/display.h"
#include "runtime/sdl/ttf_text.h"
#include "runtime/text.h"
#include "tests/runtime/fixed_text_engine.h"
#include "tests/test_names.h"

namespace rt {
namespace {

// With the fixed engine at size 20 a character is 10 px wide and a line 25 px high.
struct LayoutCase {
  const char* what;
  std::string text;
  TextAlign align;
  double boxWidth;
  bool wrap;
  // An empty inner list is an empty line: it takes up its height but has no runs.
  std::vector<std::vector<std::pair<std::string, double>>> lines;  // runs: text, x
};

TEST(LayoutText, BreaksAndAlignsLines) {
  // The wrap at 75 keeps "aaa bbb", 70 px, and moves "ccc" down, as all three would need 110. A
  // word of eight characters in a box of 30 is cut after each third one. Right-aligned "abc"
  // starts at 100 - 30 = 70. Justifying moves words only on a line that wrapped: the last line of
  // a paragraph, and a line of one word, keep x at 0.
  const std::vector<LayoutCase> cases = {
      {"one line", "abc", TextAlign::Left, 100, false, {{{"abc", 0}}}},
      {"no wrap: long lines stay", "abcdefghijklmn", TextAlign::Left, 50, false, {{{"abcdefghijklmn", 0}}}},
      {"line feeds always break", "ab\ncd", TextAlign::Left, 100, false, {{{"ab", 0}}, {{"cd", 0}}}},
      {"CR LF is one break", "ab\r\ncd\ref", TextAlign::Left, 100, false,
       {{{"ab", 0}}, {{"cd", 0}}, {{"ef", 0}}}},
      {"an empty line between", "a\n\nb", TextAlign::Left, 100, false, {{{"a", 0}}, {}, {{"b", 0}}}},
      {"wrap at word boundaries", "aaa bbb ccc", TextAlign::Left, 75, true, {{{"aaa bbb", 0}}, {{"ccc", 0}}}},
      {"the blank at a wrap goes", "aaa   bbb", TextAlign::Left, 50, true, {{{"aaa", 0}}, {{"bbb", 0}}}},
      {"an indent stays", "  aa", TextAlign::Left, 100, true, {{{"  aa", 0}}}},
      {"a word wider than the box is cut", "abcdefgh", TextAlign::Left, 30, true,
       {{{"abc", 0}}, {{"def", 0}}, {{"gh", 0}}}},
      {"centred", "ab\nabcd", TextAlign::Center, 100, false, {{{"ab", 40}}, {{"abcd", 30}}}},
      {"right", "abc", TextAlign::Right, 100, false, {{{"abc", 70}}}},
      {"justified lines reach both edges; the last line stays left", "aa b cc dd ee", TextAlign::Justify, 80, true,
       {{{"aa", 0}, {"b", 35}, {"cc", 60}}, {{"dd ee", 0}}}},
      {"a justified paragraph end stays left", "aa bb\ncc dd", TextAlign::Justify, 200, true,
       {{{"aa bb", 0}}, {{"cc dd", 0}}}},
      {"a justified single word stays left", "aaaaaa bb", TextAlign::Justify, 60, true,
       {{{"aaaaaa", 0}}, {{"bb", 0}}}},
  };
  testing::FixedTextEngine engine;
  for (const auto& c : cases) {
    TextFormat f;
    f.size = 20;
    f.align = c.align;
    TextLayout layout = layoutText(engine, f, c.text, c.boxWidth, c.wrap);
    // Stops the test on a wrong count, since the loops below index the layout by the expected
    // sizes.
    ASSERT_EQ(layout.lines.size(), c.lines.size()) << c.what;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const TextLine& line = layout.lines[i];
      EXPECT_DOUBLE_EQ(line.y, 25.0 * double(i)) << c.what;
      ASSERT_EQ(line.runs.size(), c.lines[i].size()) << c.what << ", line " << i;
      for (std::size_t r = 0; r < line.runs.size(); ++r) {
        EXPECT_EQ(line.runs[r].text, c.lines[i][r].first) << c.what;
        EXPECT_DOUBLE_EQ(line.runs[r].x, c.lines[i][r].second) << c.what;
      }
    }
  }
}

// What a field keeps of a huge text: its box's lines and what reaches into its box. With the
// fixed engine at size 20 a character is 10 px wide and a line 25 px high.
struct WindowCase {
  const char* what;
  std::string text;
  TextAlign align;
  bool wrap;
  bool autoSize;
  // With autoSize the height is only a starting value and does not limit the lines.
  double boxWidth, boxHeight;
  std::size_t lines;
  std::string firstRun;  // the first line's (only) run
  double firstX;
};

// Has no members of its own; GetParam() supplies each test's case.
class HugeText : public ::testing::TestWithParam<WindowCase> {};

TEST_P(HugeText, KeepsWhatItsBoxShows) {
  const WindowCase& c = GetParam();
  auto field = std::make_shared<TextField>(std::make_shared<testing::FixedTextEngine>());
  TextFormat f;
  f.size = 20;
  f.align = c.align;
  field->setFormat(f);
  field->setBox(c.boxWidth, c.boxHeight);
  field->setWordWrap(c.wrap);
  field->setMultiline(true);
  field->setAutoSize(c.autoSize);
  field->setText(c.text);
  // The layout holds only the lines and characters that reach into the box, while text() beside it
  // still gives the full string.
  const TextLayout& layout = field->layout();
  EXPECT_EQ(field->text().size(), c.text.size());  // the record's text stays whole
  ASSERT_EQ(layout.lines.size(), c.lines);
  // Must hold before runs[0] is read; none of the cases is justified, so one run is the whole
  // line.
  ASSERT_EQ(layout.lines[0].runs.size(), 1u);
  EXPECT_EQ(layout.lines[0].runs[0].text, c.firstRun);
  EXPECT_DOUBLE_EQ(layout.lines[0].runs[0].x, c.firstX);
}

// The blank after the last word matters for the expected runs: a wrapped line drops it, which is
// why they are written as words(19) + "abcd".
std::string words(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "abcd ";
  return text;
}

const std::string kHundredKb(100'000, 'a');

// Characters that lie partly inside stay whole: in 95 px the tenth, from 90 to 100, is kept.
// Centred, 100 px of digits in a box of 50 start at -25, so "2" from -5 is the first to reach in
// and "7" the last. Wrapped at 1000 px, a line takes 20 words, 990 px. Lines start 25 px apart, so
// a height of 70 keeps those at 0, 25 and 50. A height of 5 still keeps one, cut to the three
// characters that fit in 30 px. The growing field keeps 2000 / 20 = 100 lines.
INSTANTIATE_TEST_SUITE_P(
    Window, HugeText,
    ::testing::Values(
        WindowCase{"LineCutToItsBox", kHundredKb, TextAlign::Left, false, false, 95, 25, 1, std::string(10, 'a'), 0},
        WindowCase{"RightAlignedKeepsItsEnd", "b" + kHundredKb + "z", TextAlign::Right, false, false, 100, 25, 1,
                   std::string(9, 'a') + "z", 0},
        WindowCase{"CentredKeepsItsMiddle", "0123456789", TextAlign::Center, false, false, 50, 25, 1, "234567", -5},
        WindowCase{"ShortTextStaysWhole", "abc", TextAlign::Center, false, false, 100, 25, 1, "abc", 35},
        WindowCase{"WrappedMegabytesGiveTheBoxsLines", words(400'000), TextAlign::Left, true, false, 1000, 70, 3,
                   words(19) + "abcd", 0},
        WindowCase{"ABoxLowerThanALineKeepsOne", kHundredKb + "\nb", TextAlign::Left, false, false, 30, 5, 1, "aaa", 0},
        WindowCase{"AGrowingFieldKeepsEveryLine", words(2000), TextAlign::Left, true, true, 1000, 25, 100,
                   words(19) + "abcd", 0}),
    tonvika::testing::NamedByWhat());

TEST(LayoutText, HeightGrowsWithLinesAndLeading) {
  testing::FixedTextEngine engine;
  TextFormat f;
  f.size = 20;
  f.leading = 5;
  TextLayout three = layoutText(engine, f, "a\nbb\nc", 100, false);
  // Two gaps for three lines: 75 + 10 = 85, with no leading below the last line.
  EXPECT_DOUBLE_EQ(three.height, 3 * 25 + 2 * 5);
  EXPECT_DOUBLE_EQ(three.lines[2].y, 60);
  EXPECT_DOUBLE_EQ(three.width, 20);
  EXPECT_TRUE(layoutText(engine, f, "", 100, false).lines.empty());
  EXPECT_DOUBLE_EQ(layoutText(engine, f, "", 100, false).height, 0);
}

// Real fonts round each measured piece to whole pixels (and kern across seams), so a line's
// width summed from its words is not the width of the line measured whole.
class RoundingTextEngine : public TextEngine {
 public:
  RoundingTextEngine(double charWidth, double (*round)(double)) : charWidth_(charWidth), round_(round) {}
  double measure(const TextFormat&, std::string_view utf8) const override {
    double chars = 0;
    for (char c : utf8) {
      // Counts the first byte of each UTF-8 character and skips the continuation bytes, so an
      // accented letter is as wide as a plain one.
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) chars += 1;
    }
    // Rounds the total of one call, not each character; measuring a line in pieces therefore adds
    // up one rounding error for each piece.
    return round_(chars * charWidth_);
  }
  FontMetrics metrics(const TextFormat&) const override { return {20, 5, 25}; }

 private:
  double charWidth_;
  double (*round_)(double);
};

TEST(LayoutText, LinesBreakByTheWidthOfTheWholeLineNotTheSumOfItsWords) {
  struct Case {
    const char* what;
    double charWidth;
    double (*round)(double);
    std::string text;
    double boxWidth;
    std::vector<std::string> lines;
  };
  // Nineteen letters and eighteen blanks, 392 px when floored whole. One more word makes 413, just
  // over the box of 412, though the pieces sum to less.
  const std::string nineteen = "a a a a a a a a a a a a a a a a a a a";
  const Case cases[] = {
      // "aaa" 32 + " bbb" 42 = 74, but "aaa bbb" is 73.
      {"pieces rounded up: a word that fits whole stays", 10.4, [](double w) { return std::ceil(w); }, "aaa bbb",
       73.5, {"aaa bbb"}},
      // "aaa" 31 + " bbb" 42 = 73, but "aaa bbb" is 74.
      {"pieces rounded down: a line too wide whole wraps", 10.6, [](double w) { return std::floor(w); }, "aaa bbb",
       73.5, {"aaa", "bbb"}},
      // Each " a" loses 0.2 px: twenty words sum to 409, but measure 413 whole.
      {"the doubt grows with every seam", 10.6, [](double w) { return std::floor(w); }, nineteen + " a", 412,
       {nineteen, "a"}},
  };
  for (const Case& c : cases) {
    RoundingTextEngine engine(c.charWidth, c.round);
    TextLayout layout = layoutText(engine, TextFormat{}, c.text, c.boxWidth, true);
    std::vector<std::string> lines;
    // Reading just the first run works while lines are not justified, and a line without runs is
    // taken as empty.
    for (const TextLine& line : layout.lines) lines.push_back(line.runs.empty() ? "" : line.runs[0].text);
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

class RealFonts : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each gets its own engine. It is shared
  // because TextField takes a shared pointer.
  std::shared_ptr<sdl::TtfTextEngine> engine = std::make_shared<sdl::TtfTextEngine>();
};

TEST_F(RealFonts, MetricsAndWidthsComeFromTheFonts) {
  TextFormat f;
  f.size = 40;
  FontMetrics m = engine->metrics(f);
  EXPECT_GT(m.ascent, 30);
  EXPECT_GT(m.descent, 5);
  EXPECT_GE(m.lineHeight, m.ascent + m.descent);
  double narrow = engine->measure(f, "iiii");
  double wide = engine->measure(f, "WWWW");
  // Shows that widths depend on the letters; an engine of fixed widths would give the two strings
  // the same value.
  EXPECT_GT(wide, 2 * narrow);
  f.bold = true;
  EXPECT_GT(engine->measure(f, "Tonvika"), 0);
  TextFormat helvetica = f;
  // Copied after bold was set, so the two formats differ only in the font's name. The equal widths
  // show that this name leads to the same font as the default one.
  helvetica.font = "Helvetica Neue";
  EXPECT_DOUBLE_EQ(engine->measure(helvetica, "Tonvika"), engine->measure(f, "Tonvika"));
  f.size = 80;
  f.bold = false;
  TextFormat forty = f;
  forty.size = 40;
  // Both formats are regular here and differ only in size. Widths at two sizes need not scale
  // exactly, hence the 3 px.
  EXPECT_NEAR(engine->measure(f, "Tonvika"), 2 * engine->measure(forty, "Tonvika"), 3);
}

TEST_F(RealFonts, TheFlatSignComesFromTheFallbackFont) {
  TextFormat f;
  f.size = 48;
  // The text is split where the font changes, so one sign in the middle makes three runs, and the
  // text after it goes back to the main font.
  std::vector<sdl::FontRun> runs = engine->splitRuns(f, "B\u266D maior");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "B");
  EXPECT_EQ(runs[0].role, sdl::FontRole::Main);
  EXPECT_EQ(runs[1].text, "\u266D");
  EXPECT_EQ(runs[1].role, sdl::FontRole::Fallback);
  EXPECT_EQ(runs[2].role, sdl::FontRole::Main);
  EXPECT_GT(engine->measure(f, "\u266D"), 10);  // drawn, not an empty box
  EXPECT_EQ(engine->splitRuns(f, "Sem conexão").size(), 1u);  // Portuguese is all in the main font
}

TEST_F(RealFonts, AWrappedFieldGrowsWithItsText) {
  TextField field(engine);
  TextFormat f;
  f.size = 37;
  f.align = TextAlign::Justify;
  field.setFormat(f);
  // The height of 10 is less than one line; with autoSize on, the field must outgrow it and keep
  // all its lines.
  field.setBox(600, 10);
  field.setWordWrap(true);
  field.setMultiline(true);
  field.setAutoSize(true);
  field.setText("Sem conexão com a Internet ou Servidor em Manutenção! Tente de novo mais tarde.");
  const TextLayout& layout = field.layout();
  ASSERT_GE(layout.lines.size(), 3u);
  // Leaves out the last line, which is not stretched. Adding to i, and not subtracting from the
  // unsigned size, also avoids a wrap to a huge number.
  for (std::size_t i = 0; i + 1 < layout.lines.size(); ++i) {
    // In a justified line the last run ends on the right edge, so its start and its own measured
    // width must come to 600. Half a pixel is allowed for fractions.
    const TextRun& last = layout.lines[i].runs.back();
    EXPECT_NEAR(last.x + engine->measure(f, last.text), 600, 0.5) << "justified line " << i;
  }
  EXPECT_DOUBLE_EQ(field.height(), layout.height);
  EXPECT_LE(layout.width, 600);
}

}  // namespace
}  // namespace rt
