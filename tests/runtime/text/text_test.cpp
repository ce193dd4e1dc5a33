// runtime/text/text: line layout, on a text engine with fixed metrics.
// Breaks, alignment, heights, stretched fields, the lines a box shows, cut runs, and a field
// that scrolls as it is typed in.
#include "runtime/text/text.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/display/display.h"

#include "tests/support/fixed_text_engine.h"
#include "tests/support/test_names.h"

namespace rt {
namespace {

// With the fixed engine at size 20 a character is 10 px wide and a line 25 px high.
struct LayoutCase {
  // Printed with a failed check, to tell which row of the table it came from.
  const char* what;
  std::string text;
  TextAlign align;
  double boxWidth;
  bool wrap;
  // One inner list for each line. An unstretched line has a single run, a justified one has a run
  // for each word, and an empty line has none.
  std::vector<std::vector<std::pair<std::string, double>>> lines;  // runs: text, x
};

TEST(LayoutText, BreaksAndAlignsLines) {
  // Centred, "ab" is 20 px in a box of 100, so it starts at (100 - 20) / 2 = 40. In the justified
  // row "aa b cc" takes 70 of 80 px and " dd" would make it 100, so the line breaks there. The 10
  // px left over are shared by its two blanks, which become 15 px wide: "b" starts at 20 + 15 = 35
  // and "cc" at 45 + 15 = 60, ending on the edge at 80.
  const std::vector<LayoutCase> cases = {
      {"one line", "abc", TextAlign::Left, 100, false, {{{"abc", 0}}}},
      {"no wrap: long lines stay",
       "abcdefghijklmn",
       TextAlign::Left,
       50,
       false,
       {{{"abcdefghijklmn", 0}}}},
      {"line feeds always break",
       "ab\ncd",
       TextAlign::Left,
       100,
       false,
       {{{"ab", 0}}, {{"cd", 0}}}},
      {"CR LF is one break",
       "ab\r\ncd\ref",
       TextAlign::Left,
       100,
       false,
       {{{"ab", 0}}, {{"cd", 0}}, {{"ef", 0}}}},
      {"an empty line between",
       "a\n\nb",
       TextAlign::Left,
       100,
       false,
       {{{"a", 0}}, {}, {{"b", 0}}}},
      {"wrap at word boundaries",
       "aaa bbb ccc",
       TextAlign::Left,
       75,
       true,
       {{{"aaa bbb", 0}}, {{"ccc", 0}}}},
      {"the blank at a wrap goes",
       "aaa   bbb",
       TextAlign::Left,
       50,
       true,
       {{{"aaa", 0}}, {{"bbb", 0}}}},
      {"an indent stays", "  aa", TextAlign::Left, 100, true, {{{"  aa", 0}}}},
      {"a word wider than the box is cut",
       "abcdefgh",
       TextAlign::Left,
       30,
       true,
       {{{"abc", 0}}, {{"def", 0}}, {{"gh", 0}}}},
      {"centred", "ab\nabcd", TextAlign::Center, 100, false, {{{"ab", 40}}, {{"abcd", 30}}}},
      {"right", "abc", TextAlign::Right, 100, false, {{{"abc", 70}}}},
      {"justified lines reach both edges; the last line stays left",
       "aa b cc dd ee",
       TextAlign::Justify,
       80,
       true,
       {{{"aa", 0}, {"b", 35}, {"cc", 60}}, {{"dd ee", 0}}}},
      {"a justified paragraph end stays left",
       "aa bb\ncc dd",
       TextAlign::Justify,
       200,
       true,
       {{{"aa bb", 0}}, {{"cc dd", 0}}}},
      {"a justified single word stays left",
       "aaaaaa bb",
       TextAlign::Justify,
       60,
       true,
       {{{"aaaaaa", 0}}, {{"bb", 0}}}},
  };
  testing::FixedTextEngine engine;
  for (const auto& c : cases) {
    TextFormat f;
    f.size = 20;
    f.align = c.align;
    TextLayout layout = layoutText(engine, f, c.text, c.boxWidth, c.wrap);
    // An ASSERT, not an EXPECT: the loop below indexes the layout by the expected count and would
    // read past its end if there were fewer lines. The run count is guarded the same way.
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

// What a box shows of a line longer than itself. With the fixed engine at size 20 a character
// is 10 px wide.
struct CutCase {
  const char* what;
  std::string text;
  // This may be far left of the box, as for long text that is centred or aligned right.
  double x;  // where the run starts
  // The edges of the box, in the same units as x.
  double left, right;
  std::string shown;
  // Less than left when the first character kept lies across the left edge, because the cut never
  // splits a character.
  double shownX;
};

// Carries no state of its own; it only ties the case type to the tests and their instances.
class CutRun : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutRun, KeepsWhatReachesIntoTheBox) {
  const CutCase& c = GetParam();
  testing::FixedTextEngine engine;
  TextFormat f;
  f.size = 20;
  // The run's width has to agree with its text and the engine, as it would in a run that came out
  // of a layout.
  TextRun run{c.text, c.x, engine.measure(f, c.text)};
  TextRun cut = cutRun(engine, f, run, c.left, c.right);
  EXPECT_EQ(cut.text, c.shown);
  EXPECT_DOUBLE_EQ(cut.x, c.shownX);
  // The width must be that of the text kept, not of the run before the cut; for a run beside the
  // box it is 0.
  EXPECT_DOUBLE_EQ(cut.width, engine.measure(f, c.shown));
}

const std::string kHundredKb(100'000, 'a');

// A character stays if some of it lies inside the box. With the right edge at 95 the tenth
// character, from 90 to 100, still counts. The right-aligned text has 100,002 characters,
// 1,000,020 px, so its x puts its end at 100 and the last ten remain. From -25, characters 0 and 1
// end at -15 and -5 and go, "2" spans -5 to 5 and stays, and "7" at 45 is the last before 50. The
// accented letters take two bytes each, so a cut by bytes would split them.
INSTANTIATE_TEST_SUITE_P(
    Runs, CutRun,
    ::testing::Values(CutCase{"HundredKilobytesFromTheLeft", kHundredKb, 0, 0, 95,
                              std::string(10, 'a'), 0},
                      CutCase{"ItsEndWhenAlignedRight", "b" + kHundredKb + "z", 100 - 1'000'020, 0,
                              100, std::string(9, 'a') + "z", 0},
                      CutCase{"ItsMiddleWhenCentred", "0123456789", -25, 0, 50, "234567", -5},
                      CutCase{"ACharacterEndingOnTheEdgeGoes", "0123456789", 0, 0, 40, "0123", 0},
                      CutCase{"ARunInsideStaysWhole", "abc", 35, 0, 100, "abc", 35},
                      CutCase{"ARunBesideTheBoxShowsNothing", "abc", 200, 0, 100, "", 200},
                      CutCase{"Utf8CharactersStayWhole", "\u00e7\u00e3o\u00e7\u00e3o", 0, 0, 25,
                              "\u00e7\u00e3o", 0}),
    tonvika::testing::NamedByWhat());

// A box lays out only the lines that start in it; a field that grows with its text keeps all.
struct ShownLinesCase {
  const char* what;
  std::string text;
  bool autoSize;
  double boxHeight;
  // How many lines the layout keeps, not how many the text would fill.
  std::size_t lines;
};

class ShownLines : public ::testing::TestWithParam<ShownLinesCase> {};

// Each word with its blank is 50 px. In a box 1000 px wide a line holds 20 of them: 99 characters,
// 990 px, without the last blank, while a 21st word would need 1040 px.
std::string words(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "abcd ";
  return text;
}

TEST_P(ShownLines, AreThoseThatStartInTheBox) {
  const ShownLinesCase& c = GetParam();
  TextField field(std::make_shared<testing::FixedTextEngine>());
  TextFormat f;
  f.size = 20;  // lines 25 px apart
  field.setFormat(f);
  // The width is the same for all cases, so only the height and the growing flag decide how many
  // lines remain.
  field.setBox(1000, c.boxHeight);
  field.setWordWrap(true);
  field.setMultiline(true);
  field.setAutoSize(c.autoSize);
  field.setText(c.text);
  EXPECT_EQ(field.layout().lines.size(), c.lines);
  EXPECT_EQ(field.text().size(), c.text.size());  // the record's text stays whole
}

// Lines start at 0, 25, 50, 75 and so on, and one is kept if its start is less than the box
// height. A height of 70 keeps three although the third ends at 75; a height of 50 keeps two, as
// the third starts right on the edge. The first line stays even in a box 5 px high. The growing
// field ignores its height of 25: 2000 words at 20 a line give 100 lines.
INSTANTIATE_TEST_SUITE_P(
    Boxes, ShownLines,
    ::testing::Values(ShownLinesCase{"TwoMegabytesInABoxOfThreeLines", words(400'000), false, 70,
                                     3},
                      ShownLinesCase{"ALineStartingOnTheBottomEdgeGoes", words(400), false, 50, 2},
                      ShownLinesCase{"ABoxLowerThanALineKeepsOne", kHundredKb + "\nb", false, 5, 1},
                      ShownLinesCase{"ParagraphsPastTheBoxGo", "a\nb\nc\nd\ne", false, 60, 3},
                      ShownLinesCase{"AGrowingFieldKeepsEveryLine", words(2000), true, 25, 100}),
    tonvika::testing::NamedByWhat());

TEST(LayoutText, HeightGrowsWithLinesAndLeading) {
  testing::FixedTextEngine engine;
  TextFormat f;
  f.size = 20;
  f.leading = 5;
  TextLayout three = layoutText(engine, f, "a\nbb\nc", 100, false);
  // Leading goes between lines and not after the last one: three lines have two gaps, which gives
  // 85. The third line starts at 2 * (25 + 5) = 60, and the width is that of the widest line,
  // "bb".
  EXPECT_DOUBLE_EQ(three.height, 3 * 25 + 2 * 5);
  EXPECT_DOUBLE_EQ(three.lines[2].y, 60);
  EXPECT_DOUBLE_EQ(three.width, 20);
  // Empty text has no lines at all, whereas an empty line between two others still counts as a
  // line.
  EXPECT_TRUE(layoutText(engine, f, "", 100, false).lines.empty());
  EXPECT_DOUBLE_EQ(layoutText(engine, f, "", 100, false).height, 0);
}

// A field drawn twice as wide as high (aspect 2) has its glyphs at the vertical scale, so it
// fits twice the text of its box's width; positions come back in the field's own units, where
// the horizontal scale doubles them again.
TEST(LayoutText, StretchedFieldsAreLaidOutAtTheScaleOfTheirGlyphs) {
  struct Case {
    const char* what;
    std::string text;
    TextAlign align;
    // The horizontal scale divided by the vertical one.
    double aspect;
    std::vector<std::pair<double, double>> runs;  // x and width of each line's run
  };
  // The box is multiplied by the aspect, the text laid out, and x and width divided by it again.
  // Centred at aspect 2: (200 - 20) / 2 = 90 glyph units, which is 45. In the wrapping row 200
  // units hold three words, 170 wide, so the widths are 170 / 2 = 85 and 110 / 2 = 55. At aspect
  // 0.5 the box is only 50 units, so "aaa bbb" at 70 breaks; each word starts at (50 - 30) / 2 =
  // 10, which is 20 in the field's units.
  const std::vector<Case> cases = {
      {"centred: the box is 200 glyph units wide", "ab", TextAlign::Center, 2, {{45, 10}}},
      {"right", "ab", TextAlign::Right, 2, {{90, 10}}},
      {"left", "ab", TextAlign::Left, 2, {{0, 10}}},
      {"wraps at the wider glyph box",
       "aaaaa bbbbb ccccc ddddd eeeee",
       TextAlign::Left,
       2,
       {{0, 85}, {0, 55}}},
      {"squeezed: fewer words a line", "aaa bbb", TextAlign::Center, 0.5, {{20, 60}, {20, 60}}},
  };
  testing::FixedTextEngine engine;
  for (const Case& c : cases) {
    TextFormat f;
    f.size = 20;
    f.align = c.align;
    TextLayout layout = layoutTextStretched(engine, f, c.text, 100, true, c.aspect);
    ASSERT_EQ(layout.lines.size(), c.runs.size()) << c.what;
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      ASSERT_EQ(layout.lines[i].runs.size(), 1u) << c.what;
      EXPECT_DOUBLE_EQ(layout.lines[i].runs[0].x, c.runs[i].first) << c.what << ", line " << i;
      EXPECT_DOUBLE_EQ(layout.lines[i].runs[0].width, c.runs[i].second) << c.what << ", line " << i;
      // Only horizontal values are converted; lines stay 25 px apart at either aspect.
      EXPECT_DOUBLE_EQ(layout.lines[i].y, 25.0 * double(i)) << c.what;
    }
  }
  // A field keeps the stretched layout beside its own one, and drops it when its text changes.
  TextField field(std::make_shared<testing::FixedTextEngine>());
  TextFormat centred;
  centred.size = 20;
  centred.align = TextAlign::Center;
  field.setFormat(centred);
  field.setBox(100, 30);
  field.setText("ab");
  // Aspect 1 is the plain layout: (100 - 20) / 2. Asking for both aspects in turn shows that
  // neither answer replaces the other.
  EXPECT_DOUBLE_EQ(field.layoutDrawnAt(1).lines[0].runs[0].x, 40);
  EXPECT_DOUBLE_EQ(field.layoutDrawnAt(2).lines[0].runs[0].x, 45);
  field.setText("abcd");
  // A layout left over from "ab" would still say 45. For "abcd" it is (200 - 40) / 2 = 80 glyph
  // units, or 40.
  EXPECT_DOUBLE_EQ(field.layoutDrawnAt(2).lines[0].runs[0].x, 40);
  EXPECT_DOUBLE_EQ(field.layout().lines[0].runs[0].x, 30);
}

// Real fonts round each measured piece to whole pixels (and kern across seams), so a line's
// width summed from its words is not the width of the line measured whole.
class RoundingTextEngine : public TextEngine {
 public:
  // A plain function pointer is enough because the lambdas in the cases capture nothing.
  RoundingTextEngine(double charWidth, double (*round)(double))
      : charWidth_(charWidth), round_(round) {}
  double measure(const TextFormat&, std::string_view utf8) const override {
    double chars = 0;
    for (char c : utf8) {
      // UTF-8 continuation bytes have 10 as their top two bits, so skipping them counts characters
      // and not bytes.
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) chars += 1;
    }
    // Rounding happens once for each call, so the result depends on how the text was divided. At
    // 10.4 with ceil, "aaa" is 31.2 and gives 32, and " bbb" is 41.6 and gives 42, but the whole
    // 72.8 gives 73.
    return round_(chars * charWidth_);
  }
  // The format is ignored here and in measure(), which is why the test can pass a default
  // TextFormat.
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
  // 37 characters: 392 px measured whole, which fits in 412. The twentieth word makes 39
  // characters and 413 px. The sum of 409 would let it in, and the error is already 4 px, so a
  // fixed allowance of a pixel or two would not catch it.
  const std::string nineteen = "a a a a a a a a a a a a a a a a a a a";
  const Case cases[] = {
      // "aaa" 32 + " bbb" 42 = 74, but "aaa bbb" is 73.
      {"pieces rounded up: a word that fits whole stays",
       10.4,
       [](double w) { return std::ceil(w); },
       "aaa bbb",
       73.5,
       {"aaa bbb"}},
      // "aaa" 31 + " bbb" 42 = 73, but "aaa bbb" is 74.
      {"pieces rounded down: a line too wide whole wraps",
       10.6,
       [](double w) { return std::floor(w); },
       "aaa bbb",
       73.5,
       {"aaa", "bbb"}},
      // Each " a" loses 0.2 px: twenty words sum to 409, but measure 413 whole.
      {"the doubt grows with every seam",
       10.6,
       [](double w) { return std::floor(w); },
       nineteen + " a",
       412,
       {nineteen, "a"}},
  };
  for (const Case& c : cases) {
    RoundingTextEngine engine(c.charWidth, c.round);
    TextLayout layout = layoutText(engine, TextFormat{}, c.text, c.boxWidth, true);
    std::vector<std::string> lines;
    // The first run stands for the whole line, which holds as long as the format is not justified.
    // A line without runs counts as empty text.
    for (const TextLine& line : layout.lines)
      lines.push_back(line.runs.empty() ? "" : line.runs[0].text);
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

struct TailCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  std::string name;
  std::string text;
  double width;
  std::string tail;
};

class TailStart : public ::testing::TestWithParam<TailCase> {};

// Ten pixels a character at size 20.
TEST_P(TailStart, IsTheShortestEndAtLeastThatWide) {
  testing::FixedTextEngine engine;
  TextFormat f;
  f.size = 20;
  const TailCase& c = GetParam();
  // tailStart gives a byte offset into the text. For empty text that is 0, the size of the string,
  // which substr accepts.
  EXPECT_EQ(c.text.substr(tailStart(engine, f, c.text, c.width)), c.tail);
}

// For 35 px "hij" is only 30, so "ghij" at 40 is the shortest that will do; at exactly 40 the same
// four are enough. Text narrower than asked comes back whole. In the UTF-8 case "bç" is 20 px and
// the three-byte euro sign brings it to 30, so the tail starts at byte 3, past "a" and the two
// bytes of "é".
INSTANTIATE_TEST_SUITE_P(
    Tails, TailStart,
    ::testing::Values(TailCase{"BetweenCharacters", "abcdefghij", 35, "ghij"},
                      TailCase{"OnACharacterEdge", "abcdefghij", 40, "ghij"},
                      TailCase{"TheWholeTextJustWideEnough", "abcdefghij", 100, "abcdefghij"},
                      TailCase{"NarrowerThanTheBox", "abcdefghij", 250, "abcdefghij"},
                      TailCase{"Empty", "", 50, ""},
                      TailCase{"WholeCharactersOnly", "a\u00e9\u20acb\u00e7", 25, "\u20acb\u00e7"},
                      TailCase{"ALongText", std::string(20000, 'x') + "@exemplo.com.br", 150,
                               "@exemplo.com.br"}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return info.param.name; });

// A one-line editable field keeps its end in view: with a box of 100 and a caret 1 + 20/12
// wide, the text ends at 100 - 1 - 5/3.
struct ScrollCase {
  std::string name;
  std::string text;
  TextAlign align;
  bool editable;
  std::string shown;  // the one run the box shows
  double x;           // where it starts
};

class FieldScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(FieldScroll, ShowsTheEndWhereTypingGoes) {
  const ScrollCase& c = GetParam();
  TextField field(std::make_shared<testing::FixedTextEngine>());
  TextFormat f;
  f.size = 20;
  f.align = c.align;
  field.setFormat(f);
  field.setBox(100, 30);
  field.setEditable(c.editable);
  field.setText(c.text);
  // Kept as a reference, so the field must live on and stay unchanged while it is read.
  const TextLayout& shown = field.shownLayout();
  ASSERT_EQ(shown.lines.size(), 1u);
  ASSERT_EQ(shown.lines[0].runs.size(), 1u);
  EXPECT_EQ(shown.lines[0].runs[0].text, c.shown);
  EXPECT_NEAR(shown.lines[0].runs[0].x, c.x, 1e-9);
  EXPECT_EQ(field.layout().lines[0].runs[0].text, c.text) << "the layout itself is the whole text";
  Rect caret = field.caretRect();
  // The caret stands 1 px after the end of the run shown.
  EXPECT_NEAR(caret.x, c.x + 10.0 * double(c.shown.size()) + 1, 1e-9);
  // A label's text may run past its box, and its caret with it: the long address puts it at 301.
  if (c.editable) {
    EXPECT_LE(caret.right(), 100 + 1e-9);
  }
}

const std::string kAddress = "ana.maria.silva@exemplo.com.br";  // 30 characters, 300 px
// About 97.33. Ten characters ending there start at about -2.67, so the first is partly hidden but
// still shown, and the one before it ends at the left edge of that one and goes.
const double kEnd = 100 - 1 - 20.0 / 12;

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldScroll,
    ::testing::Values(
        ScrollCase{"ShortTextStays", "ana@x.br", TextAlign::Left, true, "ana@x.br", 0},
        ScrollCase{"LongTextShowsItsEnd", kAddress, TextAlign::Left, true, "plo.com.br",
                   kEnd - 100},
        ScrollCase{"CentredLongTextShowsItsEnd", kAddress, TextAlign::Center, true, "plo.com.br",
                   kEnd - 100},
        ScrollCase{"RightAlignedTextMakesRoomForTheCaret", "ana", TextAlign::Right, true, "ana",
                   kEnd - 30},
        ScrollCase{"LabelsAreNotScrolled", kAddress, TextAlign::Left, false, kAddress, 0}),
    [](const ::testing::TestParamInfo<ScrollCase>& info) { return info.param.name; });

TEST(FieldScroll, FollowsTypingBothWays) {
  TextField field(std::make_shared<testing::FixedTextEngine>());
  TextFormat f;
  f.size = 20;
  field.setFormat(f);
  field.setBox(100, 30);
  field.setEditable(true);
  // Nine characters and the caret need about 92.67 px, so nothing scrolls yet.
  field.typeText("abcdefghi");
  EXPECT_DOUBLE_EQ(field.shownLayout().lines[0].runs[0].x, 0);
  // Eleven characters are 110 px and would start at about -12.67. The "a" then ends left of the
  // box and is dropped from what is shown.
  field.typeText("jk");
  EXPECT_EQ(field.shownLayout().lines[0].runs[0].text, "bcdefghijk");
  EXPECT_NEAR(field.caretRect().right(), 100, 1e-9);
  // Back at nine characters the text fits again, so it must return to 0 and not keep the old
  // scroll.
  field.backspace();
  field.backspace();
  EXPECT_EQ(field.shownLayout().lines[0].runs[0].text, "abcdefghi");
  EXPECT_DOUBLE_EQ(field.shownLayout().lines[0].runs[0].x, 0);
}

}  // namespace
}  // namespace rt
