// app/root, app/tutorial, app/version_check: the first-run gate and the start-up.
// The tutorial on the first start, the dates on later starts, the start-up drawn upright.
#include <fstream>

#include <gtest/gtest.h>

#include "app/tutorial.h"

#include "tests/support/app_fixture.h"

namespace tonvika::testing {
namespace {

// The cast is to a reference, so an element of that name that is not a movie clip throws
// std::bad_cast and fails the calling test at once, instead of handing back a null to check.
rt::MovieClip& clip(AppRun& app, const std::string& name) {
  return dynamic_cast<rt::MovieClip&>(app.harness.get(name));
}

TEST(Tutorial, PausesOnEachPageUntilItIsTouchedAndStoresNothingBeforeTheEnd) {
  DataDir dir;
  AppRun app(dir);
  app.answerVersion(kMatch);
  ASSERT_EQ(app.root.step(), Root::Step::FirstRunGate);
  auto& tutorial = clip(app, "tutorial_mc");
  EXPECT_EQ(app.harness.find("tutorial_4_3_mc"), nullptr);
  EXPECT_FALSE(app.harness.device().autoRotate());

  // The frames are where the timeline stops, the names the page showing there. A page comes with
  // each stop of about 20 frames, and the page names skip from 2 to 4.
  const std::pair<int, const char*> pauses[] = {{1, "tutorial_pagina_0"},
                                                {20, "tutorial_pagina_1"},
                                                {40, "tutorial_pagina_2"},
                                                {60, "tutorial_pagina_4"},
                                                {80, "tutorial_pagina_5"}};
  for (auto [frame, page] : pauses) {
    // At 60 frames a second, 2000 ms is 120 frames, far more than the 20 between two stops. The
    // wait therefore covers the slide to the next page as well as a long rest on it; on the first
    // pass it also outlasts the version check's leaving.
    app.harness.advance(2000);  // it waits as long as nobody touches it
    EXPECT_EQ(tutorial.currentFrame(), frame);
    EXPECT_FALSE(tutorial.playing());
    EXPECT_TRUE(app.harness.get(page).shownOnStage()) << page;
    EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate);
    // Two different views: dir.open() reads what has reached the file, while root.store() on the
    // next line is the app's own live store. Together they catch an early write whether or not it
    // was flushed.
    EXPECT_TRUE(dir.open()->keys().empty()) << "stored before the end, at " << frame;
    EXPECT_TRUE(app.root.store().keys().empty());
    app.harness.touchDown(page);
    // Five frames are enough to prove that the touch restarted the clip, yet too few to reach the
    // next stop.
    app.harness.advance(1000.0 / 60 * 5);
    EXPECT_GT(tutorial.currentFrame(), frame);
  }
  // This wait must bring the clip to kEnd but stay short of the last page's own pause. If that
  // pause ran out here, the tutorial would end and store its values before the touch below.
  app.harness.advance(1000);
  EXPECT_EQ(tutorial.currentFrame(), TutorialScreen::kEnd);
  EXPECT_TRUE(app.harness.get("tutorial_pagina_6").shownOnStage());
  EXPECT_TRUE(dir.open()->keys().empty()) << "stored while the last page shows";
  app.harness.touchDown("tutorial_pagina_6");
  EXPECT_EQ(app.root.step(), Root::Step::PortraitFace);
  EXPECT_EQ(app.harness.find("tutorial_mc"), nullptr);
  EXPECT_NE(app.harness.find("vertical_mc"), nullptr);
  EXPECT_TRUE(app.harness.device().autoRotate());

  auto stored = dir.open();  // flushed: another opening of the file sees it
  EXPECT_EQ(stored->get("status").value_or(""), "ok");
  EXPECT_EQ(stored->get("dt_ultimo_acesso").value_or(""), "2026-12-22");
  EXPECT_EQ(stored->get("versao").value_or(""), "2.3.14");
  // On a first start there is no earlier date to report, so the state keeps it empty even though
  // today's date has just been stored.
  EXPECT_EQ(app.root.state().cookie_dt_ultimo_acesso, "");
}

// The "Pronto!" page is seen: it rests in place until its own touch or, untouched, a short
// pause; then the tutorial ends once.
TEST(Tutorial, TheLastPageStaysUntilItsTouchOrAShortPause) {
  for (bool touched : {true, false}) {
    SCOPED_TRACE(touched ? "touched" : "left alone");
    DataDir dir;
    AppRun app(dir);
    app.answerVersion(kMatch);
    app.harness.advance(1100);
    for (const char* page : {"tutorial_pagina_0", "tutorial_pagina_1", "tutorial_pagina_2",
                             "tutorial_pagina_4", "tutorial_pagina_5"}) {
      app.harness.touchDown(page);
      app.harness.advance(500);  // a page slides in within 20 frames
    }
    auto& last = app.harness.get("tutorial_pagina_6");
    EXPECT_TRUE(last.shownOnStage());
    EXPECT_NEAR(last.boundsIn(nullptr).x, 0, 1e-9);
    EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate);
    if (touched) {
      app.harness.touchDown("tutorial_pagina_6");
    } else {
      // The 500 ms after the touch on page 5 already contain the slide of at most 20 frames, about
      // 333 ms. Now kLastPageMs has passed since that touch, but at least part of the slide does
      // not count towards the pause, so the page must still be there. The further 500 ms below
      // carry it past the end of the pause.
      app.harness.advance(TutorialScreen::kLastPageMs - 500);
      EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate) << "gone before its pause";
      app.harness.advance(500);
    }
    EXPECT_EQ(app.root.step(), Root::Step::PortraitFace);
    EXPECT_EQ(dir.open()->get("status").value_or(""), "ok");
    // Waits out a full pause again and touches near the bottom of the screen. After a touch, a
    // timer left running would fire in this time; after the pause, a leftover touch handler would
    // answer. Either could end the tutorial a second time and move the step.
    app.harness.advance(TutorialScreen::kLastPageMs);
    app.harness.touchDownAt(540, 1700);
    EXPECT_EQ(app.root.step(), Root::Step::PortraitFace);
  }
}

TEST(Tutorial, AnimatesAtTheFrameRateBetweenPauses) {
  AppRun app;
  app.answerVersion(kMatch);
  app.harness.advance(1100);
  auto& tutorial = clip(app, "tutorial_mc");
  app.harness.touchDown("tutorial_pagina_0");
  // Ten frames take 166.7 ms, and the extra millisecond keeps rounding from losing the tenth.
  // Starting from frame 1, the clip stands on 11, still short of the stop at 20.
  app.harness.advance(1000.0 / 60 * 10 + 1);
  EXPECT_EQ(tutorial.currentFrame(), 11);
  EXPECT_TRUE(tutorial.playing());
}

TEST(Tutorial, TouchesWhileItMovesOrElsewhereDoNothing) {
  AppRun app;
  app.answerVersion(kMatch);
  app.harness.advance(1100);  // the version check has left
  auto& tutorial = clip(app, "tutorial_mc");
  app.harness.touchDown("tutorial_pagina_0");
  // Some three frames of a slide of about 20, so the next page is still moving when the second
  // touch comes. Had that touch counted, the clip would not be resting on 20 after the following
  // second, which is long enough for some 60 frames.
  app.harness.advance(50);
  app.harness.touchDownAt(540, 960);  // the page moving in takes no touch yet
  app.harness.advance(1000);
  EXPECT_EQ(tutorial.currentFrame(), 20);
  EXPECT_FALSE(tutorial.playing());
}

TEST(Tutorial, SquarerScreensGetTheFourThreeVariantFittedToTheHeight) {
  // 1200 by 1600 has a ratio of 1.333, below the 14/9 at which a screen counts as "Wide". The
  // variant is drawn 1440 high, so fitting the height scales it by 1600/1440 = 1.111, and its
  // width of 1080 becomes exactly 1200.
  rt::headless::Options options;
  options.width = 1200;
  options.height = 1600;
  AppRun app(options);
  app.answerVersion(kMatch);
  auto& tutorial = clip(app, "tutorial_4_3_mc");
  EXPECT_EQ(app.harness.find("tutorial_mc"), nullptr);
  EXPECT_NEAR(tutorial.width(), 1200, 1e-9);
  EXPECT_NEAR(tutorial.height(), 1600, 1e-9);
  app.toPortrait();
  EXPECT_EQ(app.root.step(), Root::Step::PortraitFace);
}

TEST(Tutorial, CannotBeTurnedToThePianoUntilItHasEnded) {
  AppRun app;
  app.answerVersion(kMatch);
  app.harness.rotate(rt::Orientation::RotatedLeft);
  app.harness.advance(100);
  EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate);
  EXPECT_EQ(app.harness.stage().stageWidth(), 1080);
  // Turned back before the tutorial ends, because a device still held sideways at that moment
  // would go straight on to the piano and the portrait face could not be checked.
  app.harness.rotate(rt::Orientation::Upright);
  app.toPortrait();
  ASSERT_EQ(app.root.step(), Root::Step::PortraitFace);
  app.harness.rotate(rt::Orientation::RotatedLeft);
  EXPECT_EQ(app.root.step(), Root::Step::LandscapeFace);
}

// Turned before the version answer: the start-up stays upright and whole until the portrait
// face, which then turns to the piano.
TEST(StartUp, IsDrawnUprightWhateverTheDeviceSays) {
  AppRun app;
  auto& device = app.harness.device();
  auto& stage = app.harness.stage();
  app.harness.rotate(rt::Orientation::RotatedLeft);
  app.harness.advance(100);
  // orientation() tells how the screen is drawn, not how the device is held. With automatic
  // rotation off, the turn above leaves it Upright.
  EXPECT_EQ(device.orientation(), rt::Orientation::Upright);
  EXPECT_EQ(stage.stageWidth(), 1080);
  EXPECT_EQ(stage.stageHeight(), 1920);
  auto& screen = app.harness.get("check_server_mc");
  EXPECT_NEAR(screen.width(), 1080, 1e-9);
  EXPECT_NEAR(screen.height(), 1920, 1e-9);
  auto& form = app.harness.get("email_txt");
  // Takes the form's lower left corner to stage coordinates, so every scale and offset above the
  // form is counted in.
  EXPECT_LT(form.localToGlobal({0, form.height()}).y, stage.stageHeight())
      << "the form can be reached";

  app.answerVersion(kMatch);
  app.harness.advance(1100);
  ASSERT_EQ(app.root.step(), Root::Step::FirstRunGate);
  auto& tutorial = clip(app, "tutorial_mc");
  EXPECT_EQ(stage.stageWidth(), 1080);
  EXPECT_NEAR(tutorial.width(), 1080, 1e-9);
  EXPECT_NEAR(tutorial.height(), 1920, 1e-9);
  EXPECT_FALSE(device.autoRotate());
  // A turn to the other side, so that the end of the test can tell which one is remembered: the
  // screen must come up RotatedRight, the latest, and not RotatedLeft from the start.
  app.harness.rotate(rt::Orientation::RotatedRight);
  EXPECT_EQ(device.orientation(), rt::Orientation::Upright);

  app.toPortrait();
  // No further turn is made here. Switching automatic rotation on is enough for the held
  // orientation to take effect, and the portrait face gives way to the piano.
  EXPECT_TRUE(device.autoRotate());
  EXPECT_EQ(device.orientation(), rt::Orientation::RotatedRight);
  EXPECT_EQ(app.root.step(), Root::Step::LandscapeFace);
  EXPECT_EQ(stage.stageWidth(), 1920);
}

// Already sideways when the app starts: the screen turns upright for the start-up.
TEST(StartUp, ADeviceHeldSidewaysAtTheStartTurnsUpright) {
  // Put together by hand instead of through AppRun, because the device must be turned before the
  // root starts. The harness is declared first so that it outlives the root that uses its runtime.
  rt::headless::Harness harness;
  harness.rotate(rt::Orientation::RotatedRight);
  // Makes sure the stage really is sideways beforehand; otherwise the upright checks below would
  // pass without anything having turned.
  ASSERT_EQ(harness.stage().stageWidth(), 1920);
  Root root(harness.runtime());
  root.start();
  harness.advance(0);
  EXPECT_EQ(harness.device().orientation(), rt::Orientation::Upright);
  EXPECT_EQ(harness.stage().stageWidth(), 1080);
  EXPECT_EQ(harness.stage().stageHeight(), 1920);
  EXPECT_NEAR(harness.get("check_server_mc").height(), 1920, 1e-9);
}

TEST(Tutorial, ADeviceHeldSidewaysAtTheEndTurnsToThePiano) {
  AppRun app;
  app.answerVersion(kMatch);
  app.harness.rotate(rt::Orientation::RotatedLeft);
  app.toPortrait();
  EXPECT_EQ(app.root.step(), Root::Step::LandscapeFace);
  EXPECT_EQ(app.harness.stage().stageWidth(), 1920);
  // The portrait face must not stay behind under the piano; turning upright afterwards has to
  // bring it back.
  EXPECT_EQ(app.harness.find("vertical_mc"), nullptr);
  app.harness.rotate(rt::Orientation::Upright);
  EXPECT_EQ(app.root.step(), Root::Step::PortraitFace);
}

TEST(LaterStart, ADeviceTurnedDuringTheVersionCheckGoesToThePiano) {
  DataDir dir;
  {
    // A complete first start stores the "ok" status, which lets the next start skip the tutorial.
    // The inner scope destroys this app before the second one opens the same folder.
    AppRun first(dir);
    first.toPortrait();
  }
  AppRun app(dir);
  app.harness.rotate(rt::Orientation::RotatedRight);
  EXPECT_EQ(app.root.step(), Root::Step::StartUp);
  app.answerVersion(kMatch);
  EXPECT_EQ(app.root.step(), Root::Step::LandscapeFace);
}

TEST(Tutorial, StoresTheDateOfItsStartAlsoAfterMidnight) {
  DataDir dir;
  AppRun app(dir);
  app.answerVersion(kMatch);
  // The day changes between the version answer and the end of the tutorial. Both the stored date
  // and str_hoje must keep 2026-12-22, so the date may not be read from the device again when the
  // values are written.
  app.harness.device().setToday({2026, 12, 23});
  app.toPortrait();
  EXPECT_EQ(dir.open()->get("dt_ultimo_acesso").value_or(""), "2026-12-22");
  EXPECT_EQ(app.root.state().str_hoje, "2026-12-22");
}

TEST(Tutorial, QuittingHalfwayShowsItAgainOnTheNextStart) {
  DataDir dir;
  {
    AppRun app(dir);
    app.answerVersion(kMatch);
    app.harness.advance(1100);
    app.harness.touchDown("tutorial_pagina_0");
    app.harness.advance(1000);
  }
  // Nothing at all under the key, since the values are written only at the end. The next start
  // therefore has no trace of the touched page and begins at frame 1, not at 20.
  EXPECT_FALSE(dir.open()->get("status"));
  AppRun again(dir);
  again.answerVersion(kMatch);
  EXPECT_EQ(again.root.step(), Root::Step::FirstRunGate);
  EXPECT_EQ(clip(again, "tutorial_mc").currentFrame(), 1);
}

// A data folder that cannot be made: the store lives in memory, its flush fails unexamined,
// and the start goes on as if it had worked.
TEST(Tutorial, EndsAndHandsOnEvenWhenTheStoreCannotBeWritten) {
  DataDir dir;
  // A regular file takes the place of a parent folder, so "file/sub" below cannot be created
  // whatever the permissions. The temporary stream closes the file at the end of the statement.
  std::ofstream(dir.path() / "file") << "x";
  rt::headless::Options options;
  options.storeDir = (dir.path() / "file" / "sub").string();
  AppRun app(options);
  app.toPortrait();
  EXPECT_EQ(app.root.step(), Root::Step::PortraitFace);
  EXPECT_EQ(app.root.store().get("status").value_or(""), "ok");
  EXPECT_TRUE(app.harness.device().autoRotate());
  app.harness.rotate(rt::Orientation::RotatedLeft);
  EXPECT_EQ(app.root.step(), Root::Step::LandscapeFace);
}

TEST(LaterStart, KeepsThePreviousDateAndStoresTodays) {
  DataDir dir;
  {
    auto store = dir.open();
    store->set("status", "ok");
    // Written without leading zeros on purpose: it must come back in the state exactly as stored,
    // not reformatted like 2026-12-22. The flush below is needed because the app opens the folder
    // for itself.
    store->set("dt_ultimo_acesso", "2015-3-7");
    store->set("versao", "2.3.14");
    ASSERT_TRUE(store->flush());
  }
  AppRun app(dir);
  app.answerVersion(kMatch);
  EXPECT_EQ(app.root.step(), Root::Step::PortraitFace);
  EXPECT_EQ(app.harness.find("tutorial_mc"), nullptr);
  // The old date has to be read before today's replaces it. In the reverse order the state would
  // hold 2026-12-22 here and the date of the previous visit would be lost.
  EXPECT_EQ(app.root.state().cookie_dt_ultimo_acesso, "2015-3-7");
  EXPECT_EQ(app.root.state().str_hoje, "2026-12-22");
  EXPECT_EQ(dir.open()->get("dt_ultimo_acesso").value_or(""), "2026-12-22");
  EXPECT_TRUE(app.harness.device().autoRotate());
}

TEST(LaterStart, TwoStartsOnOneDayGiveTodayAsThePreviousDate) {
  DataDir dir;
  {
    AppRun first(dir);
    first.toPortrait();
  }
  AppRun second(dir);
  second.answerVersion(kMatch);
  EXPECT_EQ(second.root.step(), Root::Step::PortraitFace);
  // The previous date is whatever the last start stored, even when that is today; it is not left
  // empty or held back for a different day.
  EXPECT_EQ(second.root.state().cookie_dt_ultimo_acesso, "2026-12-22");
}

TEST(LaterStart, AnEmptyStatusCountsAsAFirstStart) {
  DataDir dir;
  {
    auto store = dir.open();
    // Here the key exists, unlike in a new folder, so the gate cannot go by its presence alone:
    // the value counts too.
    store->set("status", "");
    ASSERT_TRUE(store->flush());
  }
  AppRun app(dir);
  app.answerVersion(kMatch);
  EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate);
}

}  // namespace
}  // namespace tonvika::testing
