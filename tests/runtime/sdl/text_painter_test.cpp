// runtime/sdl/text_painter, runtime/sdl/tree_painter: text drawn with the real fonts.
// Layout (wrap, justify, growing height) and drawing (fallback glyphs, colours, the caret,
// pixels inside the box only).
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include <SDL.h>

#include "runtime/display/display.h"
#include "runtime/display/stage.h"
#include "runtime/sdl/sdl_renderer.h"
#include "runtime/sdl/ttf_text.h"

namespace {

// Draws text fields through an offscreen renderer and judges them from captured pixels, beside the
// layout and widths that the text engine reports. Tests that draw through the stage follow one
// path: a field is built on the fixture's engine, placed on the stage, rendered and captured, then
// ranges of columns and rows are searched for lit pixels. The stage keeps its children between
// renders, so whatever a test added earlier shows again until it is removed. Expected positions
// come from the box or from measured widths, often with a few pixels of slack for soft glyph
// edges.
constexpr const char* kParagraph =
    "Respire fundo, solte o ar devagar e cante as notas da escala sem pressa: cada exercício "
    "prepara a voz para o seguinte, do grave ao agudo.";

class Text : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
  void TearDown() override {
    // The renderer has to go before SDL_Quit; left to the fixture's destructor, it would be
    // destroyed after SDL had shut down.
    renderer_.reset();
    SDL_Quit();
  }

  std::shared_ptr<rt::TextField> field(const std::string& content, double width,
                                       rt::TextAlign align, rt::Color color = 0xFFFFFF) {
    // The defaults suit a wrapped paragraph. The height of 40 is only a start, as auto size
    // replaces it with the height of the lines. A test that needs a fixed box turns auto size off
    // and sets the box again.
    auto f = std::make_shared<rt::TextField>(engine_);
    rt::TextFormat format;
    format.size = 30;
    format.color = color;
    format.align = align;
    f->setFormat(format);
    f->setBox(width, 40);
    f->setMultiline(true);
    f->setWordWrap(true);
    f->setAutoSize(true);
    f->setText(content);
    return f;
  }
  // Draws the stage as it stands at the call, so a call before and one after a change give two
  // pictures to compare.
  rt::PicturePtr render() {
    renderer_->render(stage_);
    return renderer_->capture();
  }
  // Whether any pixel of the column range x0..x1 between rows y0 and y1 is lit.
  static bool lit(const rt::Picture& p, int x0, int x1, int y0, int y1) {
    // Both upper bounds are exclusive. The colour is compared as one packed number, so red
    // decides: 0x410000 counts as lit, 0x00FFFF does not. That serves the white and red text drawn
    // here.
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if ((p.pixels[static_cast<std::size_t>(y) * p.width + x] & 0xFFFFFF) > 0x404040)
          return true;
    return false;
  }

  // The first and the last lit column between rows y0 and y1 (-1, -1 when nothing is lit).
  static std::pair<int, int> litColumns(const rt::Picture& p, int y0, int y1) {
    std::pair<int, int> found{-1, -1};
    for (int x = 0; x < p.width; ++x) {
      if (!lit(p, x, x + 1, y0, y1)) continue;
      // The first hit fixes the start and each later one moves the end, so gaps between glyphs do
      // not split the span. Both ends are inclusive: the width is second + 1 - first.
      if (found.first < 0) found.first = x;
      found.second = x;
    }
    return found;
  }
  // A field drawn 1.6 times as wide and 0.8 times as high as its design, as a 1080 x 1920
  // screen stretched onto a squarer one.
  static void stretch(rt::TextField& f) {
    // A box 200 wide then covers 200 * 1.6 = 320 columns, from 50 to 370.
    f.setX(50);
    f.setY(100);
    f.setScaleX(1.6);
    f.setScaleY(0.8);
  }

  std::shared_ptr<rt::sdl::TtfTextEngine> engine_ = std::make_shared<rt::sdl::TtfTextEngine>();
  // The column and row limits in the tests, and the pixel index y * 600 + x, rely on this size.
  rt::Stage stage_{600, 400};
  std::unique_ptr<rt::sdl::OffscreenRenderer> renderer_ =
      std::make_unique<rt::sdl::OffscreenRenderer>("");
};

TEST_F(Text, WrapsWithinTheBoxAndGrowsWithItsLines) {
  auto one = field("Aquecimento", 500, rt::TextAlign::Left);
  auto many = field(kParagraph, 500, rt::TextAlign::Left);
  const rt::TextLayout& layout = many->layout();
  ASSERT_GE(layout.lines.size(), 3u);
  for (const rt::TextLine& line : layout.lines) EXPECT_LE(line.width, 500);
  rt::FontMetrics m = engine_->metrics(many->format());
  EXPECT_DOUBLE_EQ(one->boxHeight(), m.lineHeight);
  EXPECT_DOUBLE_EQ(many->boxHeight(), m.lineHeight * layout.lines.size());
  auto narrower = field(kParagraph, 300, rt::TextAlign::Left);
  EXPECT_GT(narrower->layout().lines.size(), layout.lines.size());
  EXPECT_GT(narrower->boxHeight(), many->boxHeight());
}

TEST_F(Text, JustifiedLinesReachBothEdgesOfTheBox) {
  auto f = field(kParagraph, 480, rt::TextAlign::Justify);
  f->setX(70);
  f->setY(20);
  stage_.addChild(f);
  rt::PicturePtr shot = render();
  const rt::TextLayout& layout = f->layout();
  double lineHeight = engine_->metrics(f->format()).lineHeight;
  ASSERT_GE(layout.lines.size(), 3u);
  for (std::size_t i = 0; i + 1 < layout.lines.size(); ++i) {  // the last line stays left
    // The box covers columns 70 to 549, as 70 + 480 = 550. Columns 69 and 551 are left out of the
    // dark checks, which allows for a soft glyph edge.
    int top = 20 + static_cast<int>(layout.lines[i].y), bottom = top + static_cast<int>(lineHeight);
    EXPECT_FALSE(lit(*shot, 0, 69, top, bottom)) << "line " << i << " before the box";
    EXPECT_TRUE(lit(*shot, 70, 76, top, bottom)) << "line " << i << " left edge";
    EXPECT_TRUE(lit(*shot, 544, 551, top, bottom)) << "line " << i << " right edge";
    EXPECT_FALSE(lit(*shot, 552, 600, top, bottom)) << "line " << i << " beyond the box";
  }
  const rt::TextLine& last = layout.lines.back();
  // A short last line is needed for the next check to mean anything: below 300, it leaves the
  // columns from about 373 to 550 to be found dark.
  ASSERT_LT(last.width, 300);
  int lastTop = 20 + static_cast<int>(last.y);
  EXPECT_FALSE(lit(*shot, 70 + static_cast<int>(last.width) + 3, 551, lastTop,
                   lastTop + static_cast<int>(lineHeight)));
}

TEST_F(Text, FlatSignComesFromTheFallbackFont) {
  rt::TextFormat format;
  format.size = 60;
  std::vector<rt::sdl::FontRun> runs = engine_->splitRuns(format, "Si\u266D");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].role, rt::sdl::FontRole::Fallback);

  // Drawn, it is the fallback font's glyph, not the main font's empty box.
  rt::sdl::SurfacePtr drawn = engine_->renderWhite(format, 60, "\u266D");
  TTF_Font* main = engine_->font(format, rt::sdl::FontRole::Main);
  // Rendered straight from the main font, past the engine's choice of font, to have the empty box
  // to compare with.
  rt::sdl::SurfacePtr box(TTF_RenderUTF8_Blended(main, "\u266D", SDL_Color{255, 255, 255, 255}));
  ASSERT_TRUE(drawn);
  ASSERT_TRUE(box);
  EXPECT_EQ(drawn->w, static_cast<int>(engine_->measure(format, "\u266D")));
  // Different widths already settle it. Otherwise the loop runs with equal widths, so x needs one
  // bound, while the heights may still differ and y takes the smaller.
  bool differs = drawn->w != box->w;
  for (int y = 0; !differs && y < std::min(drawn->h, box->h); ++y)
    for (int x = 0; !differs && x < drawn->w; ++x) {
      // The pitch counts bytes and a pixel takes four, hence the division. The top byte is the
      // alpha, which holds the glyph's coverage.
      auto a = static_cast<const Uint32*>(drawn->pixels)[y * drawn->pitch / 4 + x] >> 24;
      auto b = static_cast<const Uint32*>(box->pixels)[y * box->pitch / 4 + x] >> 24;
      differs = a != b;
    }
  EXPECT_TRUE(differs);
}

TEST_F(Text, DrawsInItsColourInsideItsBoxOnly) {
  auto f = field("Si\u266D maior", 400, rt::TextAlign::Center, 0xFF0000);
  f->setX(100);
  f->setY(100);
  stage_.addChild(f);
  rt::PicturePtr shot = render();
  int bottom = 100 + static_cast<int>(f->boxHeight());
  EXPECT_TRUE(lit(*shot, 100, 500, 100, bottom));
  EXPECT_FALSE(lit(*shot, 0, 600, 0, 100));
  EXPECT_FALSE(lit(*shot, 0, 600, bottom + 1, 400));
  EXPECT_FALSE(lit(*shot, 0, 100, 0, 400));  // centred: nothing at the box's left end either
  EXPECT_FALSE(lit(*shot, 100, 160, 0, 400));
  std::uint32_t brightest = 0;
  // A fully covered pixel gives 0xFF0000, and any green or blue mixed into full red would give a
  // larger number, such as 0xFF0101.
  for (std::uint32_t p : shot->pixels) brightest = std::max(brightest, p & 0xFFFFFF);
  EXPECT_EQ(brightest, 0xFF0000u);
}

// A label far longer than its box, left, centred or right: nothing is drawn beside the box or
// below its one line.
TEST_F(Text, ALongLabelStaysInItsBox) {
  for (rt::TextAlign align : {rt::TextAlign::Left, rt::TextAlign::Center, rt::TextAlign::Right}) {
    SCOPED_TRACE(static_cast<int>(align));
    auto label = field(std::string(100'000, 'W') + "\n" + std::string(1000, 'W'), 200, align);
    label->setAutoSize(false);
    label->setWordWrap(false);
    label->setBox(200, 30);  // lower than two lines
    label->setX(200);
    label->setY(100);
    stage_.addChild(label);
    rt::PicturePtr p = render();
    EXPECT_TRUE(lit(*p, 200, 400, 100, 140));
    auto [first, last] = litColumns(*p, 100, 140);
    EXPECT_GE(first, 200 - 30);  // a character on an edge stays whole
    EXPECT_LE(last, 400 + 30);
    EXPECT_FALSE(lit(*p, 0, 600, 145, 400)) << "the second line starts below the box";
    // The next alignment reuses the stage, where this label would otherwise be drawn again.
    stage_.removeChild(label.get());
  }
}

TEST_F(Text, ScaledFieldsAreDrawnAtTheirDisplayedSize) {
  auto small = field("Tonvika", 400, rt::TextAlign::Left);
  small->setScaleX(0.5);
  small->setScaleY(0.5);
  stage_.addChild(small);
  rt::PicturePtr shot = render();
  // The engine measures in the field's own units, so the scale of 0.5 is applied here to get stage
  // pixels.
  double width = engine_->measure(small->format(), "Tonvika") / 2;
  EXPECT_TRUE(lit(*shot, 0, static_cast<int>(width), 0, 30));
  EXPECT_FALSE(lit(*shot, static_cast<int>(width) + 3, 600, 0, 400));
}

TEST_F(Text, FocusedEditableFieldShowsACaretAfterItsText) {
  auto f = field("ab", 400, rt::TextAlign::Left);
  f->setEditable(true);
  stage_.addChild(f);
  double end = engine_->measure(f->format(), "ab");
  int x = static_cast<int>(end) + 1;
  // Without focus these columns must be dark; that is what proves the light found there after
  // setFocus to be the caret.
  EXPECT_FALSE(lit(*render(), x, x + 3, 5, 25));
  stage_.setFocus(f.get());
  EXPECT_TRUE(lit(*render(), x, x + 3, 5, 25));
}

// An editable field draws only inside its box and keeps the end of a long address, with the
// caret, in view: what shows is exactly the end of the text, drawn as a label would draw it.
TEST_F(Text, ALongAddressScrollsInsideTheBoxOfAnEditableField) {
  const std::string address = "ana.maria.silva.oliveira@escola-de-canto-da-cidade.exemplo.com.br";
  for (const std::string& text : {address, std::string(20000, 'w') + address}) {
    SCOPED_TRACE(text.size());
    stage_.removeChildren();
    auto f = field(text, 300, rt::TextAlign::Left);
    f->setMultiline(false);
    f->setWordWrap(false);
    f->setAutoSize(false);
    f->setBox(300, 40);
    f->setEditable(true);
    f->setX(150);
    f->setY(100);
    stage_.addChild(f);
    stage_.setFocus(f.get());
    rt::PicturePtr shot = render();
    EXPECT_FALSE(lit(*shot, 0, 150, 0, 400)) << "left of the box";
    EXPECT_FALSE(lit(*shot, 450, 600, 0, 400)) << "right of the box";
    EXPECT_FALSE(lit(*shot, 150, 450, 0, 100)) << "above the box";
    EXPECT_FALSE(lit(*shot, 150, 450, 140, 400)) << "below the box";
    rt::Rect caret = f->caretRect();
    EXPECT_LE(caret.right(), 300);
    // The caret's rectangle is relative to the field, so the field's x of 150 is added.
    int caretX = 150 + static_cast<int>(caret.x);
    EXPECT_TRUE(lit(*shot, caretX, caretX + 2, 105, 130)) << "the caret at the end";

    const rt::TextRun& shown = f->shownLayout().lines.at(0).runs.at(0);
    EXPECT_EQ(text.substr(text.size() - shown.text.size()), shown.text);
    EXPECT_EQ(shown.text.substr(shown.text.size() - 7), ".com.br");
    stage_.removeChildren();
    // The local pointer keeps the field alive off the stage, so its shown run can still be read. A
    // width of 1000 keeps the label, which wraps by default, on one line.
    auto label = field(shown.text, 1000, rt::TextAlign::Left);
    label->setX(150 + shown.x);
    label->setY(100);
    stage_.addChild(label);
    rt::PicturePtr alone = render();
    int differing = 0;
    // The rows are those of the box, and the columns stop before the caret, which the label does
    // not have.
    for (int y = 100; y < 140; ++y)
      for (int x = 150; x < caretX; ++x) {
        std::size_t i = static_cast<std::size_t>(y) * 600 + x;
        differing += shot->pixels[i] != alone->pixels[i];
      }
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(Text, AStretchedFieldCentresItsTextOnItsBox) {
  auto f = field("CONTINUAR", 200, rt::TextAlign::Center);
  stretch(*f);
  stage_.addChild(f);
  auto [left, right] = litColumns(*render(), 100, 140);
  ASSERT_GE(left, 0);
  double boxCentre = 50 + 200 * 1.6 / 2;
  // The last lit column is inclusive, hence the + 1: columns 130 to 289 have their centre at 210,
  // which is also the box's, 50 + 160.
  EXPECT_NEAR((left + right + 1) / 2.0, boxCentre, 2);
  // The glyphs keep their proportions: drawn at the vertical scale in both directions.
  EXPECT_NEAR(right + 1 - left, engine_->measure(f->format(), "CONTINUAR") * 0.8, 4);
}

TEST_F(Text, TheCaretOfAStretchedFieldFollowsItsText) {
  auto f = field("Email", 400, rt::TextAlign::Left);
  f->setEditable(true);
  stretch(*f);
  stage_.addChild(f);
  // Taken before the field has focus, as the caret would otherwise be the last lit column.
  int textEnd = litColumns(*render(), 100, 125).second;
  ASSERT_GT(textEnd, 50);
  stage_.setFocus(f.get());
  rt::PicturePtr focused = render();
  EXPECT_TRUE(lit(*focused, textEnd + 1, textEnd + 8, 100, 125));
  // A caret placed at the horizontal scale would fail here: 1.6 is twice the 0.8 at which the
  // glyphs are drawn, so it would stand twice as far from the field's left edge as the text's end.
  EXPECT_FALSE(lit(*focused, textEnd + 9, 600, 100, 125));
}

}  // namespace
