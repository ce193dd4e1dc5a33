// The desktop's small pure pieces: fitting the screen into the window, reading options,
// finding the player's address in the web view's HTML, ICU dates and upper case.
#include <gtest/gtest.h>

#include "tests/support/test_names.h"

#include "runtime/sdl/desktop.h"
#include "runtime/webkit/webkit_webview.h"
#include "runtime/libs/icu_date_format.h"
#include "runtime/libs/icu_text.h"
#include "runtime/sdl/screen_fit.h"

namespace {

using rt::sdl::fitScreen;
using rt::sdl::windowToScreen;

TEST(ScreenFit, LetterboxesTheScreenInAWiderWindow) {
  rt::Rect shown = fitScreen(1080, 1920, 1000, 960);
  EXPECT_DOUBLE_EQ(shown.width, 540);
  EXPECT_DOUBLE_EQ(shown.height, 960);
  EXPECT_DOUBLE_EQ(shown.x, 230);
  EXPECT_DOUBLE_EQ(shown.y, 0);
}

TEST(ScreenFit, MapsWindowPointsBackToScreenPixels) {
  rt::Rect shown = fitScreen(1080, 1920, 1000, 960);
  rt::Point p = windowToScreen({230 + 270, 480}, shown, 1080, 1920);
  EXPECT_DOUBLE_EQ(p.x, 540);
  EXPECT_DOUBLE_EQ(p.y, 960);
  // A held touch dragged out of the shown area stays on the screen's edge.
  p = windowToScreen({5, 2000}, shown, 1080, 1920);
  EXPECT_DOUBLE_EQ(p.x, 0);
  EXPECT_DOUBLE_EQ(p.y, 1919);
}

TEST(ScreenFit, FirstWindowFitsTheDesktopOrFollowsTheZoom) {
  rt::sdl::Size fitted = rt::sdl::initialWindowSize(1080, 1920, 0, {1280, 1024});
  EXPECT_LE(fitted.height, 1024 * 0.9 + 1);
  EXPECT_NEAR(static_cast<double>(fitted.width) / fitted.height, 1080.0 / 1920, 0.01);
  rt::sdl::Size small = rt::sdl::initialWindowSize(1080, 1920, 0, {4000, 4000});
  EXPECT_EQ(small.width, 1080);  // never larger than 1:1 by itself
  rt::sdl::Size zoomed = rt::sdl::initialWindowSize(1080, 1920, 0.25, {1280, 1024});
  EXPECT_EQ(zoomed.width, 270);
  EXPECT_EQ(zoomed.height, 480);
}

TEST(DesktopOptions, TakesItsOwnOptionsAndLeavesTheRest) {
  std::vector<std::string> args{"--script", "-", "--screen", "720x1280", "--zoom", "0.5", "--data-dir", "d"};
  rt::sdl::DesktopOptions options;
  EXPECT_EQ(rt::sdl::takeDesktopOptions(args, options), std::nullopt);
  EXPECT_EQ(options.screenWidth, 720);
  EXPECT_EQ(options.screenHeight, 1280);
  EXPECT_DOUBLE_EQ(options.zoom, 0.5);
  EXPECT_EQ(args, (std::vector<std::string>{"--script", "-", "--data-dir", "d"}));
}

TEST(DesktopOptions, RejectsMalformedValuesWithAMessage) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--screen", "1080"},
                                        {"--screen", "0x1920"}, {"--screen", "axb"},
                                        {"--screen", "1080x1920x3"}, {"--zoom", "-1"},
                                        {"--zoom", "big"}, {"--screen"}}) {
    rt::sdl::DesktopOptions options;
    auto error = rt::sdl::takeDesktopOptions(args, options);
    ASSERT_TRUE(error.has_value()) << args[0];
    EXPECT_FALSE(error->empty());
    EXPECT_EQ(options.screenWidth, 1080);
  }
}

TEST(WebViewCard, FindsThePlayersAddressInTheHtml) {
  std::string html =
      "<iframe id=\"player\" type=\"text/html\" width=\"100%\" height=\"100%\"src=\"https://example.org/embed/"
      "abc?rel=0&fs=1\" style=\"background:#333333\"> </iframe>";
  EXPECT_EQ(rt::webkit::embedAddress(html), "https://example.org/embed/abc?rel=0&fs=1");
  EXPECT_EQ(rt::webkit::embedAddress("<iframe src=\"https://a.example/x?a=1&amp;b=2\"></iframe>"),
            "https://a.example/x?a=1&b=2");
  EXPECT_EQ(rt::webkit::embedAddress("<p>no player</p>"), "");
  EXPECT_EQ(rt::webkit::embedAddress("<iframe src=\"https://unterminated"), "");
}

TEST(WebViewCard, TapOnTheAttachedCardOpensThePlayerAndTakesTheFocus) {
  std::vector<std::string> opened;
  std::vector<bool> focus;
  rt::webkit::WebKitWebView view([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  view.setFocusListener([&](bool on) { focus.push_back(on); });
  view.setViewport({0, 100, 1080, 600});
  view.loadHtml("<iframe src=\"https://example.org/embed/v1?rel=0\"> </iframe>");

  EXPECT_FALSE(view.touchDown({500, 300}));  // not attached: the stage's touch
  view.attach();
  EXPECT_TRUE(view.touchDown({500, 300}));
  EXPECT_TRUE(view.touchUp({510, 305}));
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/embed/v1?rel=0"});
  EXPECT_FALSE(view.touchDown({500, 900}));  // below the viewport: focus goes
  EXPECT_FALSE(view.touchUp({500, 900}));
  EXPECT_EQ(focus, (std::vector<bool>{true, false}));

  // Pressed on the card and released off it: the view's touch, and nothing is opened.
  EXPECT_TRUE(view.touchDown({500, 300}));
  EXPECT_TRUE(view.touchUp({500, 900}));
  EXPECT_EQ(opened.size(), 1u);
}

// The card lies above the stage, so the screen must be drawn again whenever it comes, moves
// or goes; a detached view that moves changes nothing on the screen. The main loop asks on
// every turn.
TEST(WebViewCard, SaysWhenWhatItShowsOverTheStageChanges) {
  rt::webkit::WebKitWebView view([](const std::string&) { return true; });
  view.setViewport({0, 92, 1080, 608});
  EXPECT_FALSE(view.pump());
  view.attach();
  EXPECT_TRUE(view.pump());
  EXPECT_FALSE(view.pump());
  view.setViewport({0, 100, 1200, 675});
  EXPECT_TRUE(view.pump());
  view.loadHtml("<iframe src=\"https://example.org/embed/v1\"> </iframe>");
  EXPECT_FALSE(view.pump());  // the card looks the same for every video
  view.detach();
  EXPECT_TRUE(view.pump());
  view.detach();
  view.setViewport({0, 92, 1080, 608});
  EXPECT_FALSE(view.pump());
}

TEST(WebViewCard, SnapshotIsTheViewportsSizeAndShowsTheCard) {
  rt::webkit::WebKitWebView view([](const std::string&) { return true; });
  view.setViewport({10, 20, 320, 180});
  rt::PicturePtr shot = view.snapshot();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, 320);
  EXPECT_EQ(shot->height, 180);
  EXPECT_EQ(shot->pixels[0], 0xFF333333u);               // the dark panel
  EXPECT_EQ(shot->pixels[90 * 320 + 130] >> 24, 0xFFu);  // opaque everywhere
  EXPECT_NE(shot->pixels[90 * 320 + 130], 0xFF333333u);  // the play button in the middle
}

struct DateCase {
  rt::LocalDate date;
  const char* locale;
  const char* pattern;
  const char* text;
};

TEST(IcuDates, FormatsWithLocaleAndPattern) {
  const DateCase cases[] = {
      {{2026, 12, 22}, "pt_BR", "EEEE, d 'de' MMMM 'de' y", "terça-feira, 22 de dezembro de 2026"},
      {{2026, 12, 22}, "pt-BR", "EEEE, d 'de' MMMM 'de' yyyy", "terça-feira, 22 de dezembro de 2026"},
      {{2027, 3, 1}, "pt_BR", "EEEE, d 'de' MMMM 'de' yyyy", "segunda-feira, 1 de março de 2027"},
      {{2026, 1, 5}, "en_US", "EEEE, MMMM d, y", "Monday, January 5, 2026"},
      {{2024, 2, 29}, "pt_BR", "d/M/yyyy", "29/2/2024"},
  };
  for (const DateCase& c : cases) EXPECT_EQ(rt::libs::formatDateIcu(c.date, c.locale, c.pattern), c.text) << c.pattern;
}

struct UpperCase {
  const char* what;
  const char* locale;
  const char* text;
  const char* upper;
};

class IcuUpperCase : public ::testing::TestWithParam<UpperCase> {};

TEST_P(IcuUpperCase, KeepsAccentsByTheLocalesRules) {
  EXPECT_EQ(rt::libs::upperCaseIcu(GetParam().text, GetParam().locale), GetParam().upper);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IcuUpperCase,
    ::testing::Values(UpperCase{"AcuteAccent", "pt-BR", "Pack Intermediário", "PACK INTERMEDIÁRIO"},
                      UpperCase{"CircumflexAndAmpersand", "pt-BR", "Ressonância & Projeção", "RESSONÂNCIA & PROJEÇÃO"},
                      UpperCase{"TildeAndGrave", "pt_BR", "ação à vista, avô", "AÇÃO À VISTA, AVÔ"},
                      UpperCase{"SharpSGrows", "pt-BR", "straße", "STRASSE"},
                      UpperCase{"TurkishDottedI", "tr-TR", "iı", "İI"},
                      UpperCase{"Empty", "pt-BR", "", ""},
                      UpperCase{"NotUtf8", "pt-BR", "a\xff", "A\xEF\xBF\xBD"}),
    tonvika::testing::NamedByWhat());

}  // namespace
