// browser/video_audios: the practice audios of a video page.
// The panel's closed and open places, the list built from the server's answer, empty, failed
// (and asked again) and late answers, a long list, the tap test and the table of what a tap on
// an audio does.
#include "browser/video_audios.h"

#include <cmath>

#include "net/api.h"

#include "browser/remote_list.h"

#include "tests/browser/player_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_names.h"

namespace tonvika::testing {
namespace {

// The video's id is appended at the end, so this text plus an id picks out the request of one
// video.
constexpr const char* kAudioList = "request_list_videos_audios.php?id_video=";
constexpr const char* kItems = "info_audios_fundo_mc/listasVideoAudiosExe_mc";

class VideoAudiosTest : public StreamedAudioFixture {
 public:
  VideoAudiosTest() {
    // Comes before the panel is made. audio() builds its addresses from the same state, which is
    // why they can be compared with what the panel stores and requests.
    net::setServerBases(state, "http://127.0.0.1:9/");
    // The sprite's place and the value given to the panel must agree, as the panel's closed and
    // open places are checked against the stage.
    content->setY(kConteudosY);
    harness.stage().addChild(content);
    panel = std::make_unique<VideoAudios>(harness.runtime(), state, kConteudosY);
    content->addChild(panel->view());
  }

  // Shows the panel, starts the video and answers its list request, in that order; the advance by
  // 0 lets the answer be handled without time passing. A failed ASSERT here leaves only this
  // helper, and the calling test runs on.
  void openVideo(const std::string& id, int audios) {
    panel->show();
    panel->startForVideo(id);
    ASSERT_TRUE(harness.http().respondTo(kAudioList + id, 200, videoAudioAnswer(audios)));
    harness.advance(0);
  }
  // The same handle opens and closes the panel, so the outcome depends on the state before; a new
  // panel is closed. The 1100 ms let the movement finish before anything is measured.
  void toggle() {
    harness.touchDown("info_audios_fundo_mc/bt_video_audios_fechar_mc");
    harness.advance(1100);
  }
  rt::DisplayObject& panelPart(const std::string& name) {
    return harness.get("info_audios_fundo_mc/" + name);
  }
  rt::MovieClip& item(std::size_t i) { return videoAudioItem(harness, i); }
  void tapItem(std::size_t i) { tapVideoAudio(harness, i); }
  // Counts from 1, whereas items count from 0: tapping item(0) plays audio(1), which is ex1.mp3.
  std::string audio(int n) { return net::videoAudioUrl(state, "ex" + std::to_string(n) + ".mp3"); }
  std::string label() {
    return dynamic_cast<rt::TextField&>(panelPart("label_video_audios_load_error")).text();
  }
  // The lower edge in stage coordinates, whatever the part is nested in.
  double bottomOf(rt::DisplayObject& part) {
    const rt::Rect b = part.boundsIn(nullptr);
    return b.y + b.height;
  }

  static constexpr double kConteudosY = 92;  // under the page's 85-pixel top bar
  std::shared_ptr<rt::Sprite> content = std::make_shared<rt::Sprite>();  // info_conteudo_mc
  // Declared last, so it is destroyed before the content sprite; the harness and state it was
  // given belong to the base and outlive both.
  std::unique_ptr<VideoAudios> panel;
};

TEST_F(VideoAudiosTest, ClosedOnlyTheHandleShowsAndOpenTheBackgroundReachesTheScreensFoot) {
  rt::DisplayObject& handle = panelPart("bt_video_audios_fechar_mc");
  // Closed, the handle's lower edge sits on the screen's foot, which leaves the rest of the panel
  // below it and out of sight.
  EXPECT_DOUBLE_EQ(bottomOf(handle), 1920);
  EXPECT_NEAR(panel->handleHeight(), 110, 1e-9);
  openVideo("abc123", 2);
  toggle();
  EXPECT_NEAR(bottomOf(panelPart("info_audios_fundo_mcc")), 1920, 1e-6);
  EXPECT_TRUE(item(1).shownOnStage());
  // The second of two audios is the lowest, so if it clears the foot the whole list does.
  EXPECT_LT(bottomOf(item(1)), 1920);
  toggle();
  EXPECT_DOUBLE_EQ(bottomOf(handle), 1920);
}

// Halfway through an audio, drawn: the empty part of the bar stands out from the panel, the
// played part is white.
TEST_F(VideoAudiosTest, TheProgressTrackStandsOutFromThePanel) {
  openVideo("abc123", 2);
  toggle();
  tapItem(0);
  sendWhole(audio(1));
  playUntil(kFileMs / 2);
  harness.advance(1000);  // the loading overlay has gone
  // The samples lie at a quarter and three quarters of the bar, well away from the middle where
  // the played part ends, so a small drift in the position does not upset them.
  const rt::Rect track = panelPart("audiosExe_player_mc/progressTrack").boundsIn(nullptr);
  const double middle = track.y + track.height / 2;
  Screenshot shot(harness);
  // The panel's own colour, taken 12 pixels above the bar at the same x as the unplayed sample.
  const std::uint32_t panelColour = shot.at(track.x + track.width * 0.75, track.y - 12);
  EXPECT_EQ(panelColour, 0x314861u);
  EXPECT_GE(contrast(shot.at(track.x + track.width * 0.75, middle), panelColour), 3);
  EXPECT_EQ(shot.at(track.x + track.width * 0.25, middle), 0xFFFFFFu);
}

TEST_F(VideoAudiosTest, BuildsTheVideosAudiosInOrderUnderTheLoadingText) {
  panel->show();
  panel->startForVideo("abc123");
  EXPECT_EQ(label(), RemoteList::kLoading);
  // The list stays hidden while the loading text shows; the two swap places when the answer is
  // handled.
  EXPECT_FALSE(harness.get(kItems).visible());
  ASSERT_TRUE(
      harness.http().respondTo(std::string(kAudioList) + "abc123", 200, videoAudioAnswer(3)));
  harness.advance(0);
  EXPECT_TRUE(harness.get(kItems).visible());
  EXPECT_FALSE(panelPart("video_audios_load_error_mc").visible());
  EXPECT_EQ(element<rt::TextField>(item(2), "listas_exerciciosExe_tit").text(), "Exercício 3");
  EXPECT_EQ(element<rt::TextField>(item(2), "listas_exerciciosExe_desc").text(), "Escala");
  // A 400th of the screen height, 4.8 pixels. Each item starts that far below the lower edge of
  // the one before.
  const double gap = 1920.0 / 400;
  const rt::Rect first = item(0).boundsIn(nullptr);
  EXPECT_NEAR(first.width, 1080, 1e-6);
  EXPECT_NEAR(item(1).boundsIn(nullptr).y - first.y, first.height + gap, 1e-6);
}

// What the server does with the list request and the text the panel must then show. The body
// matters only when there is an answer.
struct AnswerCase {
  const char* what;
  int status;  // 0: no answer at all
  std::string body;
  std::string text;
};

class VideoAudiosAnswer : public VideoAudiosTest,
                          public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(VideoAudiosAnswer, ShowsItsTextInThePanel) {
  panel->show();
  panel->startForVideo("Vbr8nT5aLp2");
  const std::string request = std::string(kAudioList) + "Vbr8nT5aLp2";
  if (GetParam().status == 0) {
    ASSERT_TRUE(harness.http().failTo(request));
  } else {
    ASSERT_TRUE(harness.http().respondTo(request, GetParam().status, GetParam().body));
  }
  harness.advance(0);
  // The text is set while the panel is still closed; it is opened afterwards only to check that
  // the text fits on the screen.
  EXPECT_EQ(label(), GetParam().text);
  EXPECT_TRUE(panelPart("video_audios_load_error_mc").visible());
  EXPECT_FALSE(harness.get(kItems).visible());
  toggle();
  EXPECT_NEAR(bottomOf(panelPart("info_audios_fundo_mcc")), 1920, 1e-6);
  EXPECT_LE(bottomOf(panelPart("video_audios_load_error_mc")), 1920 + 1e-6)
      << "the text is in view";
}

// An empty list is a successful answer with its own text, while a 503 and a lost connection share
// one.
INSTANTIATE_TEST_SUITE_P(
    Lists, VideoAudiosAnswer,
    ::testing::Values(AnswerCase{"empty", 200, "[]", "Não há exercícios para este video!"},
                      AnswerCase{"no connection", 0, "", RemoteList::kNoConnection},
                      AnswerCase{"server error", 503, "", RemoteList::kNoConnection}),
    NamedByWhat());

// Also after an earlier video's audios set up the list's scroller.
TEST_F(VideoAudiosTest, ATouchOnTheConnectionTextAsksForTheVideosAudiosAgain) {
  openVideo("abc123", 2);
  // The second video starts with the first one's two items and scroller already there, so the
  // touch must still reach the text.
  panel->startForVideo("Vbr8nT5aLp2");
  const std::string request = std::string(kAudioList) + "Vbr8nT5aLp2";
  ASSERT_TRUE(harness.http().failTo(request));
  harness.advance(0);
  toggle();
  // The touch sends the same video's request again and puts the loading text back at once, before
  // any answer.
  harness.touchDown("info_audios_fundo_mc/label_video_audios_load_error");
  EXPECT_EQ(label(), RemoteList::kLoading);
  ASSERT_TRUE(harness.http().respondTo(request, 200, videoAudioAnswer(3)));
  harness.advance(0);
  EXPECT_TRUE(harness.get(kItems).visible());
  EXPECT_FALSE(panelPart("video_audios_load_error_mc").visible());
  // Three, not five: the earlier video's two items were removed.
  EXPECT_EQ(dynamic_cast<rt::Sprite&>(harness.get(kItems)).numChildren(), 3u);
}

TEST_F(VideoAudiosTest, ALateAnswerForTheVideoBeforeIsDropped) {
  openVideo("abc123", 2);
  panel->startForVideo("Rsp7dF2kQ9a");  // the page was left and another video opened
  panel->startForVideo("Afn3sC4lMx1");
  EXPECT_EQ(label(), RemoteList::kLoading);
  // False means no such request is waiting any more: starting the third video withdrew the second
  // one's, so its five audios have nowhere to arrive.
  EXPECT_FALSE(
      harness.http().respondTo(std::string(kAudioList) + "Rsp7dF2kQ9a", 200, videoAudioAnswer(5)));
  ASSERT_TRUE(
      harness.http().respondTo(std::string(kAudioList) + "Afn3sC4lMx1", 200, videoAudioAnswer(1)));
  harness.advance(0);
  // The single audio of the last video, with nothing left of the first one's two.
  EXPECT_EQ(dynamic_cast<rt::Sprite&>(harness.get(kItems)).numChildren(), 1u);
}

TEST_F(VideoAudiosTest, ALongListStaysUnderTheVideoAndScrollsToItsLastAudio) {
  openVideo("abc123", 30);
  toggle();
  // The page's top plus the video's height at full width: 92 + 608 = 700. The background may not
  // start above that, however many audios there are.
  const double videoBottom = kConteudosY + std::trunc(608.0 * 1080 / 1080);
  EXPECT_GE(panelPart("info_audios_fundo_mcc").boundsIn(nullptr).y, videoBottom - 1e-6);
  EXPECT_NEAR(bottomOf(panelPart("info_audios_fundo_mcc")), 1920, 1e-6);
  rt::MovieClip& last = item(29);
  // Noted once, before scrolling, so every drag starts from the same place on the screen although
  // item(0) moves away.
  const rt::Point onList = rt::centreOnStage(item(0));
  // Drags until the last audio's lower edge is on the screen. The limit of 20 makes a list that
  // will not scroll fail the check below instead of looping for ever.
  for (int i = 0; i < 20 && bottomOf(last) > 1920; ++i) {
    rt::drag(harness.stage(), onList, {0, -500}, 400,
             [this](double step) { harness.advance(step); });
    harness.advance(1500);
  }
  EXPECT_LE(bottomOf(last), 1920);
  // A tap after all that scrolling must still find the right item: index 29 is audio 30.
  tapItem(29);
  EXPECT_EQ(state.ref_exerciciosExeID, audio(30));
}

struct TapCase {
  const char* what;
  double releaseOffset;  // from a touch-down at a whole-numbered y
  bool isTap;
};

class VideoAudiosTapTest : public VideoAudiosTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(VideoAudiosTapTest, ATapIsAReleaseWithin15Pixels) {
  openVideo("abc123", 2);
  toggle();
  const rt::Rect b = item(0).boundsIn(nullptr);
  // Rounding y down keeps the distance exact, since item positions can be fractional. From a press
  // at 1200, a release at 1215 is still a tap and one at 1216 is not.
  const rt::Point press{b.x + b.width / 2, std::floor(b.y + b.height / 2)};
  harness.stage().touchDown(press);
  harness.stage().touchUp({press.x, press.y + GetParam().releaseOffset});
  harness.advance(0);
  // A release too far away starts nothing, so the field is still empty.
  EXPECT_EQ(state.ref_exerciciosExeID, GetParam().isTap ? audio(1) : "");
}

// Both sides of the limit in both directions, so the distance is measured without regard to sign.
// GoogleTest requires each row's name to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Boundary, VideoAudiosTapTest,
                         ::testing::Values(TapCase{"15 pixels down", 15, true},
                                           TapCase{"16 pixels down", 16, false},
                                           TapCase{"15 pixels up", -15, true},
                                           TapCase{"16 pixels up", -16, false}),
                         NamedByWhat());

// One step of a practice session: a tap on audio `tap` (1 or 2), or the sounding audio played to
// its end, and what the user then hears and sees.
struct SessionStep {
  const char* what;
  int tap;              // 0: no tap, the audio plays on to its end
  bool playAudios;      // ref_playAudiosExe afterwards
  int holds;            // whose address ref_exerciciosExeID holds (0: none)
  int looks[2];         // the two items' looks (1 idle, 2 playing)
  int downloads;        // audio downloads issued so far
  double soundsFromMs;  // where the sound is right after the step (< 0: silent)
};

TEST_F(VideoAudiosTest, TheTapTableStartsPausesResumesSwitchesAndStartsAgainAfterTheEnd) {
  openVideo("abc123", 2);
  toggle();
  // Each row builds on the state left by the one before, so their order matters. Pausing and
  // resuming A keep the count at one download, B adds the second, and playing B again after its
  // end fetches it a third time.
  const SessionStep steps[] = {
      {"start A", 1, true, 1, {2, 1}, 1, 0},
      {"pause A", 1, false, 1, {1, 1}, 1, -1},
      {"resume A", 1, true, 1, {2, 1}, 1, 1000},
      {"switch to B", 2, true, 2, {1, 2}, 2, 0},
      {"B plays to its end", 0, true, 0, {1, 2}, 2, -1},
      {"B again after its end", 2, true, 2, {1, 2}, 3, 0},
  };
  for (const SessionStep& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.tap == 0) {
      // Runs the sounding audio to its end, plus 100 ms for the end to be noticed. The address is
      // then cleared, while the play flag and the item's playing look stay.
      playUntil(kFileMs);
      harness.advance(100);
    } else {
      tapItem(step.tap - 1);
    }
    EXPECT_EQ(state.ref_playAudiosExe, step.playAudios);
    EXPECT_EQ(state.ref_exerciciosExeID, step.holds ? audio(step.holds) : "");
    EXPECT_EQ(item(0).currentFrame(), step.looks[0]);
    EXPECT_EQ(item(1).currentFrame(), step.looks[1]);
    std::size_t downloads = 0;
    // Adds 1 for each request whose method is STREAM, which leaves the list request out of the
    // count.
    for (const auto& r : harness.http().requests()) downloads += r.method == "STREAM";
    EXPECT_EQ(downloads, static_cast<std::size_t>(step.downloads));
    // Only a new download has data to deliver. Pausing and resuming leave none pending, so nothing
    // is sent for them.
    if (step.tap != 0 && harness.http().findPending(audio(step.tap))) sendWhole(audio(step.tap));
    harness.advance(0);
    if (step.soundsFromMs < 0) {
      EXPECT_TRUE(channels().empty());
    } else {
      ASSERT_EQ(channels().size(), 1u);
      // The 40 ms allow for playback moving in steps. After A's first start it is played on to
      // 1000 ms, which is where the resume row expects it.
      EXPECT_NEAR(channels()[0].positionMs, step.soundsFromMs, 40);
    }
    // A plays a second
    if (step.tap == 1 && step.playAudios && step.soundsFromMs == 0) playUntil(1000);
  }
}

TEST_F(VideoAudiosTest, LeavingStopsTheAudioClearsTheFieldsAndClosesThePanel) {
  openVideo("abc123", 2);
  toggle();
  tapItem(0);
  sendWhole(audio(1));
  harness.advance(200);
  // Makes sure an audio is sounding first, so that the silence checked later is the work of
  // stopAndClose().
  ASSERT_EQ(channels().size(), 1u);
  panel->stopAndClose();
  // As long as toggle() waits, so the closing movement is over before the handle is measured.
  harness.advance(1100);
  EXPECT_TRUE(channels().empty());
  EXPECT_FALSE(state.ref_playAudiosExe);
  EXPECT_EQ(state.ref_exerciciosExeID, "");
  EXPECT_DOUBLE_EQ(bottomOf(panelPart("bt_video_audios_fechar_mc")), 1920);
  EXPECT_EQ(item(0).currentFrame(), 2) << "the looks stay until the list is built again";
}

}  // namespace
}  // namespace tonvika::testing
