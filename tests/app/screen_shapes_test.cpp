// app/root, app/tutorial, app/version_check, piano/piano_screen: screens of every shape.
// The landscape face: the whole keyboard, its letters and names on screen and playable, nothing
// left undrawn, the marks on the keys in proportion. The version screen and the tutorial: whole,
// centred, their background across the screen.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/app_fixture.h"
#include "tests/support/test_names.h"

namespace tonvika::testing {
namespace {

struct Shape {
  const char* what;
  double width, height;  // upright
  double scale;          // of piano_mc
  bool flat;             // the flat background beneath the piano
};

const Shape kShapes[] = {
    {"phone 20 by 9", 1080, 2400, 1, true},
    {"phone 19.5 by 9", 1080, 2340, 1, true},
    {"tablet 16 by 10", 1200, 1920, 1, true},
    {"phone 14 by 9", 1080, 1680, 1680.0 / 1920, true},
    {"phone 16 by 9", 1080, 1920, 1, false},
    {"tablet 4 by 3", 1200, 1600, 1600.0 / 1920, true},
    {"large tablet 4 by 3", 1536, 2048, 2048.0 / 1920, true},
};

// Octaves 2 and 3, in view on the first entry.
const std::vector<std::string> kWhiteKeysInView = {"C2", "D2", "E2", "F2", "G2", "A2", "B2",
                                                   "C3", "D3", "E3", "F3", "G3", "A3", "B3"};
const std::vector<std::string> kBlackKeysInView = {"C2S", "D2S", "F2S", "G2S", "A2S",
                                                   "C3S", "D3S", "F3S", "G3S", "A3S"};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.what; }

class ScreenShapes : public ::testing::TestWithParam<Shape> {
 protected:
  ScreenShapes() : app(options()) {
    app.toPortrait();
    app.root.state().MenuGearTeclas = "on";
    app.harness.rotate(rt::Orientation::RotatedLeft);
  }
  static rt::headless::Options options() {
    rt::headless::Options o;
    o.width = GetParam().width;
    o.height = GetParam().height;
    return o;
  }

  rt::Rect onScreen(const std::string& path) { return app.harness.get(path).boundsIn(nullptr); }
  bool inside(const rt::Rect& r) const {
    return r.x >= -kPx && r.y >= -kPx && r.right() <= across + kPx && r.bottom() <= down + kPx;
  }
  bool covers(const rt::Rect& r) const {
    return r.x <= kPx && r.y <= kPx && r.right() >= across - kPx && r.bottom() >= down - kPx;
  }
  // How much wider than high an element is drawn, against its own shape.
  double drawnAspect(const std::string& path) {
    rt::DisplayObject& item = app.harness.get(path);
    rt::Rect own = item.contentBounds();
    rt::Rect shown = item.boundsIn(nullptr);
    return (shown.width / own.width) / (shown.height / own.height);
  }

  static constexpr double kPx = 0.5;
  const double across = GetParam().height;  // the landscape screen
  const double down = GetParam().width;
  AppRun app;
};

TEST_P(ScreenShapes, ThePianoShowsItsWholeKeyboardAndLeavesNothingUndrawn) {
  const Shape& shape = GetParam();
  ASSERT_EQ(app.root.step(), Root::Step::LandscapeFace);
  rt::DisplayObject& piano = app.harness.get("piano_mc");
  EXPECT_NEAR(piano.scaleX(), shape.scale, 1e-9);
  EXPECT_NEAR(piano.scaleY(), shape.scale, 1e-9);

  // The window through which the keys are seen lies across the screen, centred, down to its
  // bottom edge (where it may reach a unit beyond), and so do the keys.
  rt::DisplayObject& window = app.harness.get("piano_mc/teclas_janela");
  rt::Rect seen = window.transformTo(nullptr).apply(window.clip().value());
  EXPECT_GE(seen.x, 0);
  EXPECT_GE(seen.y, 0);
  EXPECT_LE(seen.right(), across);
  EXPECT_GE(seen.bottom(), down - kPx);
  EXPECT_NEAR(seen.x + seen.width / 2, across / 2, 1);
  for (const std::string& key : kWhiteKeysInView) {
    SCOPED_TRACE(key);
    rt::Rect bounds = onScreen("piano_mc/" + key);
    EXPECT_NEAR(bounds.bottom(), down, 1.5);
    // Played anywhere down to the bottom, between the black keys too.
    app.harness.touchDownAt(bounds.x + bounds.width / 2, down - 4);
    EXPECT_EQ(app.text("piano_mc/Visor_Key"), key);
    app.harness.touchUpAt(bounds.x + bounds.width / 2, down - 4);
  }

  // Letters, names and the red circle are on screen, in proportion.
  std::vector<std::string> marks = {"nome_C2", "nome_C3"};
  for (const auto& keys : {kWhiteKeysInView, kBlackKeysInView})
    for (const std::string& key : keys) marks.push_back("letra_" + key);
  for (const std::string& mark : marks) {
    SCOPED_TRACE(mark);
    EXPECT_TRUE(app.harness.get("piano_mc/" + mark).shownOnStage());
    EXPECT_TRUE(inside(onScreen("piano_mc/" + mark)));
    EXPECT_NEAR(drawnAspect("piano_mc/" + mark), 1, 1e-9);
  }
  rt::Rect circle = onScreen("piano_mc/C3_Circulo_Vermelho");
  EXPECT_TRUE(inside(circle));
  EXPECT_NEAR(circle.width, circle.height, 1e-9);

  // No part of the landscape face is left undrawn.
  rt::DisplayObject* flat = app.harness.find("piano_fundo_flat");
  ASSERT_EQ(flat != nullptr, shape.flat);
  if (flat) {
    EXPECT_EQ(app.harness.stage().childIndex(flat), 0u);
    EXPECT_TRUE(covers(flat->boundsIn(nullptr)));
  } else {
    EXPECT_TRUE(covers(onScreen("piano_mc/piano_fundo")));
  }
  // The bars run across the whole screen.
  for (const char* bar : {"piano_mc/barra_topo", "piano_mc/faixa_teclado"}) {
    rt::Rect r = onScreen(bar);
    EXPECT_NEAR(r.x, 0, kPx) << bar;
    EXPECT_NEAR(r.right(), across, kPx) << bar;
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenShapes, ::testing::ValuesIn(kShapes), NamedByWhat());

struct StartUpShape {
  const char* what;
  double width, height;
  double versionScaleX, versionScaleY, top;  // check_server_mc
  double tutorialScale;                      // tutorial_mc or tutorial_4_3_mc
};

void PrintTo(const StartUpShape& shape, std::ostream* out) { *out << shape.what; }

const StartUpShape kStartUpShapes[] = {
    {"phone 20 by 9", 1080, 2400, 1, 1, 240, 1},
    {"phone 19.5 by 9", 1080, 2340, 1, 1, 210, 1},
    {"phone 16 by 9", 1080, 1920, 1, 1, 0, 1},
    // stretched, as drawn
    {"tablet 4 by 3", 1200, 1600, 1200.0 / 1080, 1600.0 / 1920, 0, 1600.0 / 1440},
};

class StartUpShapes : public ::testing::TestWithParam<StartUpShape> {
 protected:
  StartUpShapes() : app(options()) {}
  static rt::headless::Options options() {
    rt::headless::Options o;
    o.width = GetParam().width;
    o.height = GetParam().height;
    return o;
  }
  void expectInside(const rt::DisplayObject& item) {
    rt::Rect r = item.boundsIn(nullptr);
    EXPECT_GE(r.x, -kPx) << item.name();
    EXPECT_GE(r.y, -kPx) << item.name();
    EXPECT_LE(r.right(), GetParam().width + kPx) << item.name();
    EXPECT_LE(r.bottom(), GetParam().height + kPx) << item.name();
  }
  void expectCovers(const rt::DisplayObject& item) {
    rt::Rect r = item.boundsIn(nullptr);
    EXPECT_NEAR(r.x, 0, kPx);
    EXPECT_NEAR(r.y, 0, kPx);
    EXPECT_NEAR(r.right(), GetParam().width, kPx);
    EXPECT_NEAR(r.bottom(), GetParam().height, kPx);
  }
  void expectCentred(const rt::DisplayObject& screen, double designHeight) {
    rt::Point middle = screen.localToGlobal({540, designHeight / 2});
    EXPECT_NEAR(middle.x, GetParam().width / 2, kPx);
    EXPECT_NEAR(middle.y, GetParam().height / 2, kPx);
  }

  static constexpr double kPx = 0.5;
  AppRun app;
};

TEST_P(StartUpShapes, TheVersionScreenIsWholeAndCentred) {
  const StartUpShape& shape = GetParam();
  rt::DisplayObject& screen = app.harness.get("check_server_mc");
  EXPECT_NEAR(screen.scaleX(), shape.versionScaleX, 1e-9);
  EXPECT_NEAR(screen.scaleY(), shape.versionScaleY, 1e-9);
  EXPECT_NEAR(screen.y(), shape.top, 1e-9);
  expectCentred(screen, 1920);
  for (const char* part : {"check_server_label", "bt_check_server_atualizar", "form_email_mc",
                           "email_txt", "bt_continuar", "top_logo_info_texto_versao"})
    expectInside(app.harness.get("check_server_mc/" + std::string(part)));
  expectCovers(app.harness.get("check_server_mc/check_server_fundo"));
  // Sliding out, it still leaves the screen entirely.
  app.answerVersion(kMatch);
  app.harness.advance(1000);
  EXPECT_LE(screen.boundsIn(nullptr).right(), -30 + kPx);
}

TEST_P(StartUpShapes, TheTutorialIsWholeAndCentred) {
  const StartUpShape& shape = GetParam();
  app.answerVersion(kMatch);
  app.harness.advance(1100);
  bool fourThree = app.root.state().ref_resolution == "noWide";
  std::string name = fourThree ? "tutorial_4_3_mc" : "tutorial_mc";
  rt::DisplayObject& tutorial = app.harness.get(name);
  EXPECT_NEAR(tutorial.scaleX(), shape.tutorialScale, 1e-9);
  EXPECT_NEAR(tutorial.scaleY(), shape.tutorialScale, 1e-9);
  expectCentred(tutorial, fourThree ? 1440 : 1920);
  auto& page = dynamic_cast<rt::Sprite&>(
      app.harness.get(name + "/" + (fourThree ? "tutorial_4_3_pagina_0" : "tutorial_pagina_0")));
  for (const rt::DisplayObjectPtr& part : page.children()) expectInside(*part);
  expectCovers(app.harness.get(name + "/" + (fourThree ? "tutorial_4_3_fundo" : "tutorial_fundo")));
}

INSTANTIATE_TEST_SUITE_P(Screens, StartUpShapes, ::testing::ValuesIn(kStartUpShapes),
                         NamedByWhat());

}  // namespace
}  // namespace tonvika::testing
