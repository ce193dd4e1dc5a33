// runtime/sdl/ttf_text: text measured with the real fonts through SDL_ttf.
// Metrics, widths, the fallback font for the flat sign, each font file read once for all its
// sizes, and a justified field laid out with them.
#include "runtime/sdl/ttf_text.h"

#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/display/display.h"

#include "tonvika_settings.h"

namespace rt {
namespace {

class RealFonts : public ::testing::Test {
 protected:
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
  EXPECT_GT(wide, 2 * narrow);
  f.bold = true;
  EXPECT_GT(engine->measure(f, "Tonvika"), 0);
  TextFormat helvetica = f;
  helvetica.font = "Helvetica Neue";
  EXPECT_DOUBLE_EQ(engine->measure(helvetica, "Tonvika"), engine->measure(f, "Tonvika"));
  f.size = 80;
  f.bold = false;
  TextFormat forty = f;
  forty.size = 40;
  EXPECT_NEAR(engine->measure(f, "Tonvika"), 2 * engine->measure(forty, "Tonvika"), 3);
}

// Sizes opened after the file has gone come from the bytes read at the first one, and measure
// as the installed fonts do.
TEST_F(RealFonts, EachFontFileIsReadOnceForAllItsSizes) {
  namespace fs = std::filesystem;
  fs::path copy = fs::path(::testing::TempDir()) / "ttf_text_test_sans.ttf";
  fs::copy_file(tonvika::settings::fontSans, copy, fs::copy_options::overwrite_existing);
  sdl::TtfTextEngine fromCopy(
      {copy.string(), tonvika::settings::fontSansBold, tonvika::settings::fontFallback});
  TextFormat f;
  f.size = 20;
  EXPECT_DOUBLE_EQ(fromCopy.measure(f, "Aquecimento"), engine->measure(f, "Aquecimento"));
  fs::remove(copy);
  for (double size : {12.0, 33.0, 90.0}) {
    f.size = size;
    EXPECT_DOUBLE_EQ(fromCopy.measure(f, "Aquecimento"), engine->measure(f, "Aquecimento")) << size;
    EXPECT_DOUBLE_EQ(fromCopy.metrics(f).lineHeight, engine->metrics(f).lineHeight) << size;
  }
}

TEST_F(RealFonts, TheFlatSignComesFromTheFallbackFont) {
  TextFormat f;
  f.size = 48;
  std::vector<sdl::FontRun> runs = engine->splitRuns(f, "B\u266D maior");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "B");
  EXPECT_EQ(runs[0].role, sdl::FontRole::Main);
  EXPECT_EQ(runs[1].text, "\u266D");
  EXPECT_EQ(runs[1].role, sdl::FontRole::Fallback);
  EXPECT_EQ(runs[2].role, sdl::FontRole::Main);
  EXPECT_GT(engine->measure(f, "\u266D"), 10);                // drawn, not an empty box
  EXPECT_EQ(engine->splitRuns(f, "Sem conexão").size(), 1u);  // Portuguese is all in the main font
}

TEST_F(RealFonts, AWrappedFieldGrowsWithItsText) {
  TextField field(engine);
  TextFormat f;
  f.size = 37;
  f.align = TextAlign::Justify;
  field.setFormat(f);
  field.setBox(600, 10);
  field.setWordWrap(true);
  field.setMultiline(true);
  field.setAutoSize(true);
  field.setText("Sem conexão com a Internet ou Servidor em Manutenção! Tente de novo mais tarde.");
  const TextLayout& layout = field.layout();
  ASSERT_GE(layout.lines.size(), 3u);
  for (std::size_t i = 0; i + 1 < layout.lines.size(); ++i) {
    const TextRun& last = layout.lines[i].runs.back();
    EXPECT_NEAR(last.x + engine->measure(f, last.text), 600, 0.5) << "justified line " << i;
  }
  EXPECT_DOUBLE_EQ(field.height(), layout.height);
  EXPECT_LE(layout.width, 600);
}

}  // namespace
}  // namespace rt
