// app/root, app/portrait_screen, piano/piano_screen: the two faces and the turns between them.
// Turning the device, the flags reset on each switch, the piano's flat background on squarer
// screens, push registration on every portrait entry.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/portrait_screen.h"

#include "tests/support/app_fixture.h"

namespace tonvika::testing {
namespace {

// Width and height are those of the upright device. Once it is turned sideways the stage has them
// swapped.
rt::headless::Options screenOf(double w, double h) {
  rt::headless::Options o;
  o.width = w;
  o.height = h;
  return o;
}

// The two groups of flags are reset at different moments: the drag flags on leaving the portrait
// face, the tab flags on coming back to it. A reset moved to the other switch breaks one half of
// this test.
TEST(Faces, TurningSidewaysShowsTheLandscapeFaceAndBackThePortraitOnTheVideoTab) {
  AppRun app;
  app.toPortrait();
  ASSERT_EQ(app.root.step(), Root::Step::PortraitFace);
  AppState& s = app.root.state();
  // The exercises tab is chosen by hand, so that the return to the video tab is a real change of
  // the flags.
  s.bt_ListasVideos = false;
  s.bt_ListasExercicios = true;
  // Set to 1 because the zeros checked after the turn would prove nothing if the flags were zero
  // before it.
  s.ref_Drag_videos = s.ref_Drag_transmissoes = s.ref_Drag_exercicios_comprados = 1;
  s.ref_Drag_exercicios_compradosModulos = s.ref_Drag_exerciciosExe = 1;

  app.harness.rotate(rt::Orientation::RotatedLeft);
  EXPECT_EQ(app.root.step(), Root::Step::LandscapeFace);
  EXPECT_EQ(app.harness.find("vertical_mc"), nullptr);
  EXPECT_EQ(app.harness.stage().stageWidth(), 1920);
  for (double flag : {s.ref_Drag_videos, s.ref_Drag_transmissoes, s.ref_Drag_exercicios_comprados,
                      s.ref_Drag_exercicios_compradosModulos, s.ref_Drag_exerciciosExe})
    EXPECT_EQ(flag, 0);
  EXPECT_FALSE(s.bt_ListasVideos);  // the tabs are set back when the portrait face returns

  app.harness.rotate(rt::Orientation::Upright);
  EXPECT_EQ(app.root.step(), Root::Step::PortraitFace);
  EXPECT_NE(app.harness.find("vertical_mc/listas_mc"), nullptr);
  EXPECT_TRUE(s.bt_ListasVideos);
  EXPECT_FALSE(s.bt_ListasTransmissoes);
  EXPECT_FALSE(s.bt_ListasExercicios);
}

// The flags and the address are set directly, as if a practice audio were playing. The turn must
// clear all three, or the state would still claim a playing exercise behind the piano.
TEST(Faces, TurningToThePianoLeavesNoPracticeAudioBehind) {
  AppRun app;
  app.toPortrait();
  AppState& s = app.root.state();
  s.ref_playAudiosExe = s.ref_playExerciciosExe = true;
  s.ref_exerciciosExeID = "http://127.0.0.1:9/mobile/listas/videos/audios/a.mp3";
  app.harness.rotate(rt::Orientation::RotatedLeft);
  app.harness.advance(100);
  EXPECT_FALSE(s.ref_playAudiosExe);
  EXPECT_FALSE(s.ref_playExerciciosExe);
  EXPECT_EQ(s.ref_exerciciosExeID, "");
  EXPECT_TRUE(app.harness.runtime().audio().sounding().channels.empty());
}

// Each case starts from a fresh upright app. Upside down belongs to the portrait face, and the
// upright case shows that being told the present orientation changes nothing.
TEST(Faces, EveryOrientationGoesToItsFace) {
  struct Case {
    rt::Orientation to;
    Root::Step step;
  };
  const Case cases[] = {
      {rt::Orientation::RotatedLeft, Root::Step::LandscapeFace},
      {rt::Orientation::RotatedRight, Root::Step::LandscapeFace},
      {rt::Orientation::UpsideDown, Root::Step::PortraitFace},
      {rt::Orientation::Upright, Root::Step::PortraitFace},
  };
  for (const Case& c : cases) {
    AppRun app;
    app.toPortrait();
    app.harness.rotate(c.to);
    EXPECT_EQ(app.root.step(), c.step) << ::testing::PrintToString(c.to);
  }
}

// A half turn keeps the face as it is, tab flags included: flags set back under a screen that
// stays would leave the tab that is shown unable to come back.
TEST(Faces, TurningWithinAFaceKeepsItsScreen) {
  AppRun app;
  app.toPortrait();
  auto* portrait = app.root.portrait();
  app.harness.touchDown("menu_bt_exercicios_mc");
  // Gives the tab's slide time to end before the device is turned.
  app.harness.advance(1100);
  app.harness.rotate(rt::Orientation::UpsideDown);
  EXPECT_EQ(app.root.portrait(), portrait);
  EXPECT_TRUE(app.root.state().bt_ListasExercicios);
  app.harness.touchDown("menu_bt_videos_mc");
  app.harness.advance(1100);
  EXPECT_TRUE(app.root.state().bt_ListasVideos);
  EXPECT_DOUBLE_EQ(app.harness.get("listas_videos").x(), 0);
  app.harness.rotate(rt::Orientation::RotatedLeft);
  app.harness.rotate(rt::Orientation::RotatedRight);
  EXPECT_EQ(app.root.step(), Root::Step::LandscapeFace);
}

TEST(Faces, TheFlatPianoBackgroundIsOnSquarerScreensOnly) {
  struct Case {
    double w, h;
    bool flat;
  };
  for (const Case& c : {Case{1200, 1600, true}, Case{1080, 1920, false}, Case{768, 1024, true}}) {
    AppRun app(screenOf(c.w, c.h));
    app.toPortrait();
    ASSERT_EQ(app.root.step(), Root::Step::PortraitFace);
    app.harness.rotate(rt::Orientation::RotatedLeft);
    // A dynamic_cast of a null pointer gives null, so a missing background and one of another type
    // both count as absent here.
    auto* flat = dynamic_cast<rt::Shape*>(app.harness.find("piano_fundo_flat"));
    ASSERT_EQ(flat != nullptr, c.flat) << c.w << "x" << c.h;
    if (flat) {
      EXPECT_EQ(app.harness.stage().childIndex(flat), 0u);  // beneath everything
      ASSERT_EQ(flat->primitives().size(), 1u);
      EXPECT_EQ(flat->primitives()[0].color, 0x3C5571u);
      EXPECT_EQ(flat->primitives()[0].alpha, 1);
      // Width is compared with h and height with w because the device lies sideways: a 1200 x 1600
      // screen needs a background 1600 wide and 1200 high.
      EXPECT_DOUBLE_EQ(flat->width(), c.h);
      EXPECT_DOUBLE_EQ(flat->height(), c.w);
      EXPECT_DOUBLE_EQ(flat->x(), 0);
    }
    // The background lies on the stage itself, not inside the piano, so it needs its own removal
    // when the piano goes.
    app.harness.rotate(rt::Orientation::Upright);
    EXPECT_EQ(app.harness.find("piano_fundo_flat"), nullptr);
  }
}

TEST(Faces, TheLandscapeFaceIsThePianoWithItsMenuClosedAndNoteDisplayEmpty) {
  AppRun app;
  app.toPortrait();
  app.harness.rotate(rt::Orientation::RotatedLeft);
  ASSERT_NE(app.root.piano(), nullptr);
  // Valid until the turn back to upright, which takes this piano away; the piano found after the
  // next turn has to be looked up again.
  auto& piano = app.harness.get("piano_mc");
  EXPECT_TRUE(piano.shownOnStage());
  EXPECT_FALSE(app.harness.get("piano_mc/bt_gear_menu").visible());
  EXPECT_EQ(app.text("piano_mc/Visor_Key"), "");
  // Entering the piano sends its banner request straight away; it is left unanswered here.
  EXPECT_NE(app.harness.http().findPending("request_list_banners.php"), nullptr);
  app.harness.rotate(rt::Orientation::Upright);
  EXPECT_EQ(app.root.piano(), nullptr);
  EXPECT_EQ(app.harness.find("piano_mc"), nullptr);
  app.harness.rotate(rt::Orientation::RotatedRight);
  EXPECT_NE(app.harness.find("piano_mc"), nullptr);  // built anew on every entry
}

// The piano the app turns to is the stage's topmost screen, on every screen shape (with the
// flat background beneath it on squarer ones): a touch on a key is heard before its hit test,
// once.
TEST(Faces, OnThePianoFaceATouchOnAKeyIsHeardBeforeItsHitTest) {
  for (auto [w, h] : {std::pair{1080.0, 1920.0}, std::pair{1200.0, 1600.0}}) {
    AppRun app(screenOf(w, h));
    app.toPortrait();
    app.harness.rotate(rt::Orientation::RotatedLeft);
    app.harness.advance(100);
    app.harness.touchUp("piano_mc/barra_topo");  // the tutorial's last touch-down
    // Starts at a value the check does not expect, so a touch that never reaches the listener
    // fails the test.
    int ahead = -2;
    rt::ListenerHandle heard = app.harness.stage().addListener(
        rt::EventType::TouchDown, [&](rt::Event& e) { ahead = e.pressedAhead; });
    app.harness.touchDown("piano_mc/C3");
    EXPECT_EQ(ahead, 24) << w << "x" << h;  // C3's key index
    std::vector<std::string> voices;
    for (const auto& voice : app.harness.runtime().audio().sounding().voices)
      voices.push_back(voice.sample);
    // The whole list is compared, so a second "C3", sounded by the hit test after the early one,
    // would fail as surely as silence.
    EXPECT_EQ(voices, std::vector<std::string>{"C3"}) << w << "x" << h;
    app.harness.touchUp("piano_mc/C3");
  }
}

TEST(Faces, TheFlatBackgroundLiesBeneathThePiano) {
  AppRun app(screenOf(1200, 1600));
  app.toPortrait();
  app.harness.rotate(rt::Orientation::RotatedLeft);
  auto& stage = app.harness.stage();
  auto flat = stage.childIndex(&app.harness.get("piano_fundo_flat"));
  auto piano = stage.childIndex(&app.harness.get("piano_mc"));
  // Both indexes are optional and are read through * below, so an object that is not directly on
  // the stage must end the test here.
  ASSERT_TRUE(flat && piano);
  EXPECT_LT(*flat, *piano);
}

// The web view is attached by hand, with no video page open, so the switch of faces itself must
// detach it and cannot rely on the page's own clean-up.
TEST(Faces, TurningToThePianoDetachesTheWebView) {
  AppRun app;
  app.toPortrait();
  app.harness.webView().attach();
  app.harness.rotate(rt::Orientation::RotatedRight);
  EXPECT_FALSE(app.harness.webView().attached());
}

// From the start to the video page of a one-lesson list.
void openVideoPage(AppRun& app) {
  app.toPortrait();
  ASSERT_TRUE(app.harness.http().respondTo(
      "request_list_videos.php", 200,
      R"([{"titulo":"Aula","descricao":"","data":"2026-12-1","texto":"","url":"abc123","nome_img":"a.jpg"}])"));
  app.harness.advance(0);
  // The picture's request has to be settled too before the lesson is tapped. A 404 is enough: the
  // list is shown without the picture.
  ASSERT_TRUE(app.harness.http().respondTo("/imagens/a.jpg", 404, ""));
  app.harness.advance(0);
  app.harness.tap("vertical_mc/listas_mc/videos_mc/listas_video_button_mc");
  app.harness.advance(1100);
}

// The page stops its banner's timer, and its web view goes, before the piano comes.
TEST(Faces, TurningToThePianoFromTheVideoPageStopsItsBannerAndTakesItsWebViewAway) {
  AppRun app;
  ASSERT_NO_FATAL_FAILURE(openVideoPage(app));
  ASSERT_TRUE(app.harness.webView().attached());
  // A reference into the portrait face. It may still be used right after the turn, but not after
  // the advance that follows, when the page is gone.
  VideoPage& page = app.root.portrait()->listas_mc().videoPage();
  ASSERT_TRUE(page.bannerTimerRunning());
  app.harness.rotate(rt::Orientation::RotatedLeft);
  // the page is still there until the next turn of the loop
  EXPECT_FALSE(page.bannerTimerRunning());
  EXPECT_FALSE(app.harness.webView().attached());
  // Time enough for a timer left running to show itself by attaching the web view again.
  app.harness.advance(3000);
  EXPECT_FALSE(app.harness.webView().attached());
  EXPECT_EQ(app.root.step(), Root::Step::LandscapeFace);
}

// The turn is held back, not lost: the device is not turned a second time, yet the piano comes
// once the player has given up the focus. Switching at once would take the web view away from a
// player in use.
TEST(Faces, WhileThePlayerHasTheFocusTurningTheDeviceKeepsTheVideoPage) {
  AppRun app;
  ASSERT_NO_FATAL_FAILURE(openVideoPage(app));
  app.harness.webView().setFocus(true);
  app.harness.rotate(rt::Orientation::RotatedLeft);
  app.harness.advance(100);
  EXPECT_EQ(app.root.step(), Root::Step::PortraitFace);
  EXPECT_TRUE(app.harness.webView().attached());
  app.harness.webView().setFocus(false);  // a touch beside the player
  app.harness.advance(100);
  EXPECT_EQ(app.root.step(), Root::Step::LandscapeFace);
  EXPECT_FALSE(app.harness.webView().attached());
}

// The first face gets its video list but leaves the testimonials waiting, so one finished and one
// pending request are both carried into the switch.
TEST(Faces, EachPortraitFaceHoldsANewListScreenThatAsksForItsListsAgain) {
  AppRun app;
  app.toPortrait();
  auto& portrait = dynamic_cast<rt::Sprite&>(app.harness.get("vertical_mc"));
  auto& listas = dynamic_cast<rt::Sprite&>(app.harness.get("vertical_mc/listas_mc"));
  EXPECT_EQ(portrait.childIndex(&listas), 1u);
  EXPECT_DOUBLE_EQ(app.harness.get("vertical_mc/vertical_fundo").width(), 1080);
  EXPECT_DOUBLE_EQ(app.harness.get("vertical_mc/vertical_fundo").height(), 1920);
  EXPECT_EQ(app.root.state().ref_videoID, "");
  rt::headless::FakeHttp& http = app.harness.http();
  ASSERT_TRUE(
      http.respondTo("request_list_videos.php", 200, R"([{"titulo":"Aula","nome_img":"a.jpg"}])"));
  app.harness.advance(0);
  // A failed picture does not keep the list back: the scroller is set up and the drag flag goes to
  // 1.
  ASSERT_TRUE(http.failTo("videos/imagens/a.jpg"));
  app.harness.advance(0);
  EXPECT_EQ(app.root.state().ref_Drag_videos, 1);
  // The id is kept because the new face asks at the same address, and a search by address could
  // then find the new request instead of the old.
  const std::uint64_t oldTestimonials = http.findPending("request_list_depoimentos.php")->id;

  app.harness.rotate(rt::Orientation::RotatedLeft);
  app.harness.rotate(rt::Orientation::Upright);
  app.harness.advance(0);
  // The old face's answers are dropped; the new face asks again and gets its own scroller.
  EXPECT_FALSE(http.respond(oldTestimonials, 200, "[]"));
  ASSERT_TRUE(
      http.respondTo("request_list_videos.php", 200, R"([{"titulo":"Aula","nome_img":"a.jpg"}])"));
  app.harness.advance(0);
  ASSERT_TRUE(http.failTo("videos/imagens/a.jpg"));
  app.harness.advance(0);
  // The turn put this flag back to 0, so the 1 comes from the new face's own list.
  EXPECT_EQ(app.root.state().ref_Drag_videos, 1);
  EXPECT_EQ(app.root.portrait()->listas_mc().videos().state(), ListState::Shown);
  EXPECT_NE(app.root.portrait()->listas_mc().videos().scroller(), nullptr);
  // Still loading, so the "[]" meant for the old face has not ended up in the new one.
  EXPECT_EQ(app.root.portrait()->listas_mc().testimonials().state(), ListState::Loading);
}

TEST(Push, StartsOnEveryPortraitEntryWithTheSettingsAndTrue) {
  AppRun app;
  auto& push = app.harness.device().fakePush();
  EXPECT_TRUE(push.starts().empty());
  app.toPortrait();
  ASSERT_EQ(push.starts().size(), 1u);
  EXPECT_EQ(push.starts()[0].appId, settings::ONESIGNAL_APP_ID);
  EXPECT_EQ(push.starts()[0].projectNumber, settings::GCM_PROJECT_NUMBER);
  EXPECT_TRUE(push.starts()[0].flag);
  // The landscape face starts no registration, so the count stays at 1 until the portrait face is
  // entered again.
  app.harness.rotate(rt::Orientation::RotatedLeft);
  EXPECT_EQ(push.starts().size(), 1u);
  app.harness.rotate(rt::Orientation::Upright);
  ASSERT_EQ(push.starts().size(), 2u);
  EXPECT_EQ(push.starts()[1].appId, settings::ONESIGNAL_APP_ID);
}

TEST(Push, NothingWhereUnsupportedOrUnavailable) {
  // Each pass fails one condition and meets the other: first unsupported but available, then
  // supported but unavailable. Either one alone must stop the start.
  for (bool supported : {false, true}) {
    AppRun app;
    auto& push = app.harness.device().fakePush();
    // Both are set before toPortrait, since registration is tried during that entry.
    push.setSupported(supported);
    push.setNotificationsAvailable(!supported);
    app.toPortrait();
    EXPECT_EQ(app.root.step(), Root::Step::PortraitFace);
    EXPECT_NE(app.harness.find("vertical_mc/listas_mc"), nullptr);
    EXPECT_TRUE(push.starts().empty());
  }
}

}  // namespace
}  // namespace tonvika::testing
