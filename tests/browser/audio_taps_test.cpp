// browser/audio_taps: taps on the audio lists of both pages that play audios.
// A video's practice audios and a module's exercises: start, pause, resume and switch, the looks
// of the items, playing to the end and tapping again, and leaving a page while its audio plays.
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/browser/browser_fixture.h"
#include "tests/browser/player_fixture.h"
#include "tests/support/test_names.h"

namespace tonvika::testing {
namespace {

// Runs the same taps against two pages through one parameterised fixture, whose constructor walks
// the screen to the audio list. A test taps an item, hands over the MP3 through the fake server
// and lets time pass, then compares the play flag and audio address in AppState, the item's frame
// and the sounding channels. Tapping comes before answering, since the answer is accepted only
// while a request for that file is waiting. Time moves only through harness.advance, so positions
// in milliseconds can be checked closely.
enum class AudioPage { VideoPage, ExercisesPage };

struct PageCase {
  const char* what;
  AudioPage page;
};

// Two audios, A ("a.mp3") and B ("b.mp3"), in the list of the page under test, which is open
// with its list in view.
class AudioTapTable : public ListScreenFixture, public ::testing::WithParamInterface<PageCase> {
 protected:
  // GoogleTest sets the parameter before it constructs the fixture, so page() already works here.
  // The opening steps sit in void methods because ASSERT_ macros cannot return out of a
  // constructor; a failed one ends only its own helper.
  AudioTapTable() {
    build();
    if (page() == AudioPage::VideoPage)
      openVideoPage();
    else
      openExercisesPage();
  }

  AudioPage page() const { return GetParam().page; }
  // The two pages have separate play flags, while the address of the loaded audio is in
  // ref_exerciciosExeID for both.
  bool& playing() {
    return page() == AudioPage::VideoPage ? state.ref_playAudiosExe : state.ref_playExerciciosExe;
  }
  // The drawn item of record i, alone in its container.
  rt::MovieClip& item(std::size_t i) {
    // The reference casts throw std::bad_cast if the display tree is built differently, so a
    // changed nesting ends the test instead of reading a wrong object.
    auto& items = dynamic_cast<rt::Sprite&>(
        get(page() == AudioPage::VideoPage ? "listasVideoAudiosExe_mc" : "exerciciosExe_mc"));
    return dynamic_cast<rt::MovieClip&>(*dynamic_cast<rt::Sprite&>(*items.childAt(i)).childAt(0));
  }
  // The page's folder followed by the file name: both the address to answer on the server and the
  // value expected in ref_exerciciosExeID.
  std::string audio(const char* file) {
    return (page() == AudioPage::VideoPage ? state.path_videoAudios : state.path_exerciciosExe) +
           file;
  }
  // Frame 1 is the idle look and frame 2 the started one. Frame 2 alone does not prove sound, as
  // it also stays after the audio has ended.
  int look(std::size_t i) { return item(i).currentFrame(); }
  void tap(std::size_t i) {
    rt::Point centre = rt::centreOnStage(item(i));
    harness.touchDownAt(centre.x, centre.y);
    harness.touchUpAt(centre.x, centre.y);
    harness.advance(0);
  }
  // Fails when no request for the file is waiting, so it also proves that the tap before it asked
  // for the audio.
  void sendWhole(const char* file) {
    ASSERT_TRUE(harness.http().respondTo(audio(file), 200, twoTones()));
    harness.advance(0);
  }
  std::vector<rt::SoundingChannel> channels() {
    return harness.runtime().audio().sounding().channels;
  }
  // Steps by a sixtieth of a second and stops at the first refresh at or past ms, so 500 may end a
  // few milliseconds later. It also stops when nothing sounds or after 1000 steps, about 16.7 s,
  // without failing; callers check the result themselves.
  void playUntil(double ms) {
    for (int i = 0; i < 1000 && !channels().empty() && channels().front().positionMs < ms; ++i)
      harness.advance(1000.0 / 60);
  }
  // The page opened again, on the same video or module, once the last one has gone.
  void reopen() {
    // Longer than the slide and than the two seconds after which the video page cleans up.
    harness.advance(2500);
    if (page() == AudioPage::VideoPage) {
      openVideo();
    } else {
      // Back leads to the modules page, whose list is still built, so one tap is enough; the
      // exercises are requested anew.
      tapAt(*screen().modulesPage().modules().item(0));
      harness.advance(1100);
      answerAudios("exercicios=exercicios");
    }
  }
  // The back buttons act on the press, so no release is sent.
  void back() {
    harness.touchDown(page() == AudioPage::VideoPage ? "listas_mc/bt_top_infos_voltar_mc"
                                                     : "listas_mc/bt_top_exerciciosExe_voltar_mc");
  }

  static std::string audios() {
    return nlohmann::json::array({{{"titulo", "A"}, {"descricao", "a"}, {"nome_arquivo", "a.mp3"}},
                                  {{"titulo", "B"}, {"descricao", "b"}, {"nome_arquivo", "b.mp3"}}})
        .dump();
  }
  void tapAt(rt::DisplayObject& item) {
    rt::Point centre = rt::centreOnStage(item);
    harness.touchDownAt(centre.x, centre.y);
    harness.touchUpAt(centre.x, centre.y);
  }
  void answerAudios(const char* request) {
    ASSERT_TRUE(harness.http().respondTo(request, 200, audios()));
    harness.advance(0);
  }
  // The video list must already be built. The waits of 1100 ms outlast a page's slide.
  void openVideo() {
    tapAt(*screen().videos().item(0));
    harness.advance(1100);
    answerAudios("request_list_videos_audios.php");
    harness.touchDown("listas_mc/bt_video_audios_fechar_mc");
    harness.advance(1100);
  }
  void openVideoPage() {
    answerList(kVideoRequest, demoContent("dados/videos.json"));
    openVideo();
  }
  void openExercisesPage() {
    answerList(kPackRequest, demoContent("dados/packs.json"));
    harness.touchDown("listas_mc/menu_bt_exercicios_mc");
    harness.advance(1100);
    tapAt(*screen().packs().item(1));
    harness.advance(1100);
    ASSERT_TRUE(harness.http().respondTo("exercicios=modulos", 200,
                                         R"([{"modulo":"Vibrato","id_video":"v"}])"));
    harness.advance(0);
    tapAt(*screen().modulesPage().modules().item(0));
    harness.advance(1100);
    answerAudios("exercicios=exercicios");
  }
};

TEST_P(AudioTapTable, ATapStartsTheNextPausesAndTheNextResumesWhereItPaused) {
  ASSERT_EQ(look(0), 1);
  tap(0);  // start
  EXPECT_TRUE(playing());
  EXPECT_EQ(state.ref_exerciciosExeID, audio("a.mp3"));
  EXPECT_EQ(look(0), 2);
  sendWhole("a.mp3");
  // Stops just past 1000 ms, so a resume that kept its place shows at least 990, while a restart
  // would show a position near 0.
  playUntil(1000);
  ASSERT_EQ(channels().size(), 1u);

  tap(0);  // pause
  EXPECT_FALSE(playing());
  EXPECT_EQ(look(0), 1);
  harness.advance(100);
  EXPECT_TRUE(channels().empty());

  tap(0);  // resume
  EXPECT_TRUE(playing());
  EXPECT_EQ(look(0), 2);
  harness.advance(0);
  ASSERT_EQ(channels().size(), 1u);
  EXPECT_GE(channels()[0].positionMs, 990);  // not from the start
}

TEST_P(AudioTapTable, ATapOnAnotherAudioWhileOnePlaysSwitchesAtOnce) {
  tap(0);
  sendWhole("a.mp3");
  playUntil(500);
  tap(1);  // switch
  EXPECT_TRUE(playing());
  EXPECT_EQ(state.ref_exerciciosExeID, audio("b.mp3"));
  EXPECT_EQ(look(0), 1);
  EXPECT_EQ(look(1), 2);
  // A would stand near 550 ms by now, so the limit of 100 tells it from a sound begun by the
  // switch. No channel at all passes too.
  harness.advance(50);
  // A no longer plays
  for (const rt::SoundingChannel& c : channels()) EXPECT_LT(c.positionMs, 100);
  sendWhole("b.mp3");
  harness.advance(100);
  ASSERT_EQ(channels().size(), 1u);
  EXPECT_LT(channels()[0].positionMs, 200);  // B from its start
}

TEST_P(AudioTapTable, ATapOnAnotherAudioWhileOneIsPausedStartsIt) {
  tap(0);
  sendWhole("a.mp3");
  playUntil(500);
  tap(0);  // pause
  // The pause left A near 500 ms; the limit of 200 at the end shows that B does not take over that
  // position.
  tap(1);  // start
  EXPECT_TRUE(playing());
  EXPECT_EQ(state.ref_exerciciosExeID, audio("b.mp3"));
  EXPECT_EQ(look(0), 1);
  EXPECT_EQ(look(1), 2);
  sendWhole("b.mp3");
  harness.advance(100);
  ASSERT_EQ(channels().size(), 1u);
  EXPECT_LT(channels()[0].positionMs, 200);
}

TEST_P(AudioTapTable, AfterTheEndTheItemKeepsItsLookAndATapPlaysItAgainFromItsStart) {
  tap(0);
  sendWhole("a.mp3");
  playUntil(kFileMs);
  harness.advance(500);
  EXPECT_EQ(state.ref_exerciciosExeID, "");
  EXPECT_TRUE(channels().empty());
  EXPECT_EQ(look(0), 2);

  tap(0);
  EXPECT_EQ(state.ref_exerciciosExeID, audio("a.mp3"));
  EXPECT_EQ(look(0), 2);
  // Succeeds only if the second tap requested the file again, since the first request was already
  // answered.
  sendWhole("a.mp3");
  harness.advance(100);
  ASSERT_EQ(channels().size(), 1u);
  EXPECT_LT(channels()[0].positionMs, 200);
}

TEST_P(AudioTapTable, LeavingWhileAnAudioPlaysSilencesItAndTheReopenedPageHasNothingLoaded) {
  tap(1);
  sendWhole("b.mp3");
  playUntil(500);
  back();
  harness.advance(100);
  EXPECT_TRUE(channels().empty());
  EXPECT_FALSE(playing());
  EXPECT_EQ(state.ref_exerciciosExeID, "");

  reopen();
  EXPECT_EQ(look(0), 1);
  EXPECT_EQ(look(1), 1);
  tap(1);  // starts from nothing loaded: from its start, with the loading overlay
  EXPECT_EQ(state.ref_exerciciosExeID, audio("b.mp3"));
  EXPECT_EQ(look(1), 2);
  sendWhole("b.mp3");
  harness.advance(100);
  ASSERT_EQ(channels().size(), 1u);
  EXPECT_LT(channels()[0].positionMs, 200);
}

INSTANTIATE_TEST_SUITE_P(Pages, AudioTapTable,
                         ::testing::Values(PageCase{"PracticeAudiosOfAVideo", AudioPage::VideoPage},
                                           PageCase{"ExercisesOfAModule",
                                                    AudioPage::ExercisesPage}),
                         NamedByWhat());

}  // namespace
}  // namespace tonvika::testing
