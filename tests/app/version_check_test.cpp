// app/version_check: start-up through the version check.
// Match, mismatch, no server, odd answers.
#include "app/version_check.h"

#include <gtest/gtest.h>

#include "runtime/time/slide_curve.h"

#include "tests/support/app_fixture.h"
#include "tests/support/screenshot.h"

namespace tonvika::testing {
namespace {

// No answer is given and no time is advanced here, so the expectations describe the app between
// sending the version request and hearing back.
TEST(VersionCheck, AsksTheServerWithTheLabelShownAndTheButtonHidden) {
  AppRun app;
  EXPECT_EQ(app.root.step(), Root::Step::StartUp);
  EXPECT_EQ(app.text("check_server_label"), "Conectando ao Servidor! Aguarde...");
  EXPECT_FALSE(app.harness.get("bt_check_server_atualizar").visible());
  const auto& requests = app.harness.http().requests();
  // Asserted rather than expected, because the next lines index requests[0] and an empty list
  // would be read out of bounds.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].url, std::string(settings::path_server) +
                                 "mobile/listas/queries/request_update.php?so=android");
  EXPECT_EQ(app.text("top_logo_info_texto_versao"), "Aplicativo: versão 2.3.14");
}

// What the header bar shows, the logo and the name, is drawn centred on the screen.
TEST(VersionCheck, TheHeaderIsCentred) {
  // The ratios are 9:16, 5:8 and 3:4, so the header is measured both at the design's shape and on
  // wider screens.
  for (auto [width, height] : {std::pair{1080.0, 1920.0}, {1200.0, 1920.0}, {1200.0, 1600.0}}) {
    rt::headless::Options options;
    options.width = width;
    options.height = height;
    AppRun app(options);
    rt::Rect bar = app.harness.get("check_server_mc").boundsIn(nullptr);
    // The bounds are those of the whole screen symbol, and the header is the top 240 of its 1920
    // design units. On a screen 1600 high that puts barBottom at 200.
    const double barBottom = bar.y + bar.height * 240 / 1920;
    Screenshot shot(app.harness);
    // A point near the left edge, half way down the header, serves as the background colour. The
    // assert on its value keeps the scan below from comparing against a piece of the logo or the
    // name.
    const std::uint32_t barColour = shot.at(2, barBottom / 2);
    ASSERT_EQ(barColour, 0x334B65u);
    // The start values are crossed on purpose: if no pixel differs from the background, left stays
    // above right and the ASSERT_LT below fails.
    int left = shot.width(), right = -1;
    // The scan finds the outermost columns holding anything but background. Four rows at the top
    // and at the bottom are left out, so the header's own edges don't count as content.
    for (int x = 0; x < shot.width(); ++x)
      for (int y = 4; y < barBottom - 4; ++y)
        if (shot.at(x, y) != barColour) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    ASSERT_LT(left, right) << width << "x" << height;
    // Compares the left margin with the right one: at width 1080, content from column 100 to 979
    // leaves 1080 - 1 - 979 = 100 on the right. Up to 4 pixels of difference pass.
    EXPECT_NEAR(left, shot.width() - 1 - right, 4) << width << "x" << height;
  }
}

// The next step begins with the answer itself, while the old screen needs another second to leave.
// Both are therefore on the stage together, and the order of stacking matters.
TEST(VersionCheck, AMatchSlidesTheScreenOutAndPlaysOnAtOnce) {
  AppRun app;
  app.answerVersion(kMatch);
  // the tutorial of the first start, without waiting
  EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate);
  EXPECT_EQ(app.root.versionCheck()->Uver(), "2.3.14");
  EXPECT_EQ(app.root.versionCheck()->Uurl(), "https://exemplo.com/tonvika");
  // This reference serves only while the screen is on the stage. After the slide the test asks by
  // name with find, which can report that the screen is gone.
  auto& screen = app.harness.get("check_server_mc");
  // It stays on top of the tutorial while it slides.
  EXPECT_GT(*app.harness.stage().childIndex(&screen),
            *app.harness.stage().childIndex(&app.harness.get("tutorial_mc")));
  app.harness.advance(500);
  // Half way through the slide of 1000 ms the expected place comes from the runtime's own curve,
  // so the test holds the screen to that curve and not to a straight line.
  EXPECT_NEAR(screen.x(), rt::slideValue(0, -1110, 500, 1000), 2);
  app.harness.advance(490);
  // At 990 ms the screen is practically at its end but not yet removed, which is the last moment
  // its x can be read.
  EXPECT_NEAR(screen.x(), -1110, 1);
  // This brings the total to 1090 ms, past the slide's end, when the screen must have left the
  // stage.
  app.harness.advance(100);
  EXPECT_EQ(app.harness.find("check_server_mc"), nullptr);
  EXPECT_TRUE(app.harness.get("tutorial_mc").visible());
}

// On a later start the portrait face comes at once, beneath the screen that slides out: every
// touch of the slide's second reaches the face, also where the leaving screen still lies on top.
TEST(VersionCheck, TheLeavingScreenLetsTouchesThroughToThePortraitFace) {
  // Both runs share this directory. What the first run stores there lets the second go straight to
  // the portrait face instead of the tutorial.
  DataDir dir;
  {
    // The inner block ends the first run before the second one opens the same directory, as on a
    // real restart.
    AppRun first(dir);
    first.toPortrait();
  }
  AppRun app(dir);
  app.answerVersion(kMatch);
  ASSERT_EQ(app.root.step(), Root::Step::PortraitFace);
  // Right after the answer the leaving screen still covers the whole face.
  ASSERT_EQ(app.harness.get("check_server_mc").x(), 0);
  // No time passes between the answer and these two touches, so they land while the leaving screen
  // is still at x 0 over the buttons. The third touch comes 100 ms into the slide.
  app.harness.touchDown("menu_bt_logo_mc");
  EXPECT_TRUE(app.root.state().bt_InfosApp);
  app.harness.touchDown("menu_bt_transmissoes_mc");
  EXPECT_TRUE(app.root.state().bt_ListasTransmissoes);
  app.harness.advance(100);
  app.harness.touchDown("menu_bt_exercicios_mc");
  EXPECT_TRUE(app.root.state().bt_ListasExercicios);
  EXPECT_NE(app.harness.find("check_server_mc"), nullptr);  // still sliding
}

TEST(VersionCheck, TheSlideDistanceIsTheDisplayedWidthPlusThirty) {
  rt::headless::Options options;
  options.width = 1200;
  options.height = 1600;
  AppRun app(options);
  auto& screen = app.harness.get("check_server_mc");
  // The symbol is drawn 1080 wide but displayed at 1200 here, so this case tells a distance taken
  // from the display apart from one taken from the design.
  EXPECT_NEAR(screen.width(), 1200, 1e-9);
  EXPECT_NEAR(screen.height(), 1600, 1e-9);
  app.answerVersion(kMatch);
  app.harness.advance(990);
  // The end point is -(1200 + 30) = -1230, read 10 ms before the slide is over.
  EXPECT_NEAR(screen.x(), -1230, 1);
}

TEST(VersionCheck, AnyOtherAnswerOffersTheUpdate) {
  // The bodies are form-encoded: + and %20 decode to a blank and %0A to a line break, so "2.3.14+"
  // becomes "2.3.14 " and no longer equals the app's version. The bare "2.3.14" has no Sver field
  // at all.
  const char* bodies[] = {
      "Sver=2.3.13&Surl=https%3A%2F%2Fexemplo.com%2Ftonvika",
      "Sver=2.3.14+&Surl=https%3A%2F%2Fexemplo.com%2Ftonvika",  // a blank after the digits
      "Sver=2.3.14%20&Surl=https%3A%2F%2Fexemplo.com%2Ftonvika",
      "Sver=2.3.14%0A&Surl=https%3A%2F%2Fexemplo.com%2Ftonvika%0A",  // Sver is never trimmed
      "Surl=https%3A%2F%2Fexemplo.com%2Ftonvika",                    // no Sver
      "Sver=&Surl=https%3A%2F%2Fexemplo.com%2Ftonvika",
      "2.3.14",
      "",
  };
  // Each body gets its own app, since an answer settles the check for that run.
  for (const char* body : bodies) {
    AppRun app;
    app.answerVersion(body);
    EXPECT_EQ(app.root.step(), Root::Step::StartUp) << body;
    EXPECT_EQ(app.text("check_server_label"), "Há uma versão mais nova deste aplicativo!") << body;
    EXPECT_TRUE(app.harness.get("bt_check_server_atualizar").visible()) << body;
    // Two seconds are twice the length of the slide, so a screen that wrongly began to leave would
    // be far from 0 by now.
    app.harness.advance(2000);
    EXPECT_NEAR(app.harness.get("check_server_mc").x(), 0, 1e-9) << body;
  }
}

// One touch is sent as a separate press and release and one as a tap. Exactly two addresses must
// come out, so a press and its release together count once.
TEST(VersionCheck, EachTouchOfTheUpdateButtonOpensSurl) {
  AppRun app;
  // The address carries its own ? and = in encoded form. They must not be taken for the answer's
  // separators, and must be decoded by the time the address is opened.
  app.answerVersion("Sver=2.4.0&Surl=https%3A%2F%2Fexemplo.com%2Ftonvika%3Fv%3D2.4.0");
  app.harness.touchDown("bt_check_server_atualizar");
  app.harness.touchUp("bt_check_server_atualizar");
  app.harness.tap("bt_check_server_atualizar");
  EXPECT_EQ(app.harness.device().openedUrls(),
            (std::vector<std::string>{"https://exemplo.com/tonvika?v=2.4.0",
                                      "https://exemplo.com/tonvika?v=2.4.0"}));
  EXPECT_EQ(app.root.step(), Root::Step::StartUp);
  EXPECT_EQ(app.text("check_server_label"), "Há uma versão mais nova deste aplicativo!");
}

// Server scripts often end their output with a line break: it is no part of the address.
TEST(VersionCheck, SurlIsTakenWithoutTheBlanksAndLineBreaksAroundIt) {
  struct Case {
    const char* name;
    const char* surl;
  };
  const Case cases[] = {
      {"newline", "https%3A%2F%2Fx.example%2Fa%0A"},
      {"crlf", "https%3A%2F%2Fx.example%2Fa%0D%0A"},
      {"blanks and tabs", "%20%09https%3A%2F%2Fx.example%2Fa%20%0D%0A%20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppRun app;
    app.answerVersion(std::string("Sver=2.4.0&Surl=") + c.surl);
    // The stored value is already trimmed, and the tap below checks that the same address reaches
    // the browser.
    EXPECT_EQ(app.root.versionCheck()->Uurl(), "https://x.example/a");
    app.harness.tap("bt_check_server_atualizar");
    EXPECT_EQ(app.harness.device().openedUrls(), std::vector<std::string>{"https://x.example/a"});
  }
}

// The values decode to a javascript:, a file: and an intent: address and to an empty one. Version
// 2.4.0 is a mismatch, so the button is there to be tapped and the refusal lies in the opening.
TEST(VersionCheck, OnlyWebAddressesGoToTheBrowser) {
  for (const char* surl :
       {"javascript%3Aalert(1)", "file%3A%2F%2F%2Fetc%2Fpasswd", "", "intent%3A%2F%2Fx"}) {
    AppRun app;
    app.answerVersion(std::string("Sver=2.4.0&Surl=") + surl);
    app.harness.tap("bt_check_server_atualizar");
    EXPECT_TRUE(app.harness.device().openedUrls().empty()) << surl;
  }
}

TEST(VersionCheck, NoServerShowsTheErrorAndStays) {
  // Status 0 is this loop's own mark for a connection that fails without an answer. The other two
  // answer with the matching version in the body, so the status alone must turn them down.
  for (int status : {0, 404, 500}) {
    AppRun app;
    if (status == 0)
      app.harness.http().failTo(kVersionRequest);
    else
      app.answerVersion("Sver=2.3.14", status);
    // Three seconds give a retry time to show up in the request count below.
    app.harness.advance(3000);
    EXPECT_EQ(app.text("check_server_label"), "Erro ao conectar com o Servidor!") << status;
    EXPECT_FALSE(app.harness.get("bt_check_server_atualizar").visible()) << status;
    EXPECT_EQ(app.root.step(), Root::Step::StartUp) << status;
    EXPECT_EQ(app.harness.http().requests().size(), 1u) << "no retry";
  }
}

// An answer past the client's cap (an endless one, say) fails like a broken connection; a 10 MB
// Surl is no address for the browser.
TEST(VersionCheck, HostileAnswersFailOrOpenNothing) {
  {
    AppRun app;
    // The prefix adds 14 bytes to the limit, so the answer is just too long. It names the matching
    // version, which must count for nothing once the answer is cut off.
    app.answerVersion("Sver=2.3.14&x=" + std::string(rt::kTextAnswerLimit, 'x'));
    EXPECT_EQ(app.text("check_server_label"), "Erro ao conectar com o Servidor!");
    EXPECT_EQ(app.root.step(), Root::Step::StartUp);
  }
  {
    AppRun app;
    app.answerVersion("Sver=2.4.0&Surl=https%3A%2F%2Fx.example%2F" + std::string(10'000'000, 'a'));
    app.harness.tap("bt_check_server_atualizar");
    // Checked at the device, on what was really handed to the browser.
    EXPECT_TRUE(app.harness.device().openedUrls().empty());
  }
}

// The values are read before any answer, so they come from the start alone. The 3:4 size is chosen
// because ref_resolution is expected to be "noWide" there.
TEST(VersionCheck, StartValuesOfTheState) {
  rt::headless::Options options;
  options.width = 1200;
  options.height = 1600;
  AppRun app(options);
  const AppState& s = app.root.state();
  EXPECT_EQ(s.ref_versao, "2.3.14");
  EXPECT_EQ(s.ref_screenResolutionX, 1200);
  EXPECT_EQ(s.ref_screenResolutionY, 1600);
  EXPECT_EQ(s.ref_resolution, "noWide");
  // The paths are expected relative to the configured server, so a build with another server
  // address keeps passing.
  std::string server = settings::path_server;
  EXPECT_EQ(s.path_requests, server + "mobile/listas/queries/");
  EXPECT_EQ(s.path_images, server + "mobile/listas/");
  EXPECT_EQ(s.path_images_banner, server + "mobile/banners/imagens/");
  EXPECT_EQ(s.path_videoAudios, server + "mobile/listas/videos/audios/");
  EXPECT_EQ(s.path_exerciciosExe, server + "mobile/listas/exerciciosExe/");
  EXPECT_EQ(s.ref_moeda, "real");
  EXPECT_TRUE(s.bt_ListasVideos);
  // One flag of the four starts set. Any of these three being true fails the line.
  EXPECT_FALSE(s.bt_ListasTransmissoes || s.bt_ListasExercicios || s.bt_InfosApp);
  EXPECT_EQ(s.oitavas, 2);
  EXPECT_EQ(s.chords, "off");
  EXPECT_EQ(s.MenuGear, "off");
}

}  // namespace
}  // namespace tonvika::testing
