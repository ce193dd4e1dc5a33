// browser/audio_player: the streaming audio player.
// Against the fake server and the virtual audio device: sound while the answer still arrives,
// the loading texts and overlay, the estimate and the times, the end rule, pause and resume,
// moving the playing point, failed streams and two players sharing the app state's fields.
#include <cmath>
#include <limits>

#include "tests/browser/player_fixture.h"
#include "tests/support/test_names.h"

namespace tonvika::testing {
namespace {

// The base class supplies the harness, the app state, the MP3 and the sending helpers. The player
// is a member here, so it is built after them and destroyed before them, which it needs because it
// holds references to both the runtime and the state.
class PlayerTest : public StreamedAudioFixture {
 public:
  PlayerTest() { harness.stage().addChild(player.view()); }

  // The order matters: playMp3 takes its address from the state, so the fields must be filled
  // first. Tests that switch audio set the address again and call playMp3 themselves.
  void start(const std::string& url = kAudioA) {
    state.ref_exerciciosExeID = url;
    state.ref_playExerciciosExe = true;
    player.showLoading();
    player.playMp3();
  }
  std::string text(const std::string& name) {
    return element<rt::TextField>(*player.view(), name).text();
  }
  rt::MovieClip& overlay() {
    return element<rt::MovieClip>(*player.view(), "exerciciosExe_player_load");
  }
  double barScale() { return element(*player.view(), "progressBar").scaleX(); }
  // The hit bar's point r of the way along, in screen pixels.
  rt::Point onBar(double r) {
    // Values of r below 0 or above 1 are allowed and give points beside the bar, for fingers that
    // slide off it.
    rt::DisplayObject& bar = element(*player.view(), "hitBar");
    const rt::Rect b = bar.boundsIn(nullptr);
    return {b.x + r * b.width, b.y + b.height / 2};
  }

  AudioPlayer player{harness.runtime(), state};
};

// A player without audio must not ask for refreshes, or it would keep the app awake for nothing.
TEST_F(PlayerTest, AnEmptyPlayerShowsNothingLoadedAndAsksForNoRefreshes) {
  EXPECT_EQ(text("current_time"), "00:00");
  EXPECT_EQ(text("total_time"), "00:00");
  EXPECT_EQ(barScale(), 0);
  EXPECT_FALSE(overlay().visible());
  harness.advance(100);
  EXPECT_FALSE(harness.runtime().scheduler().wantsRefresh());
}

TEST_F(PlayerTest, SoundsWhileTheAnswerIsStillArriving) {
  start();
  const std::uint64_t total = mp3.size();
  // 8192 of 65200 bytes are 12.56 %, and the label cuts this down to 12.
  sendPiece(kAudioA, 0, 8192, total);
  harness.advance(50);
  ASSERT_EQ(channels().size(), 1u);
  // The first start of an audio has its own volume. A resume or a move plays at 1.0, as later
  // tests check.
  EXPECT_EQ(channels()[0].volume, AudioPlayer::kFirstStartVolume);
  EXPECT_GT(channels()[0].positionMs, 20);
  EXPECT_GT(loudestSinceLastCheck(), 0.1f);
  EXPECT_TRUE(harness.http().findPending(kAudioA)) << "the download goes on";
  EXPECT_EQ(text("podcast_player_load_txt"), "carregando...12%");
}

TEST_F(PlayerTest, TheOverlayCountsUpAndHidesFrom99Percent) {
  start();
  rt::TextField& label = element<rt::TextField>(*player.view(), "podcast_player_load_txt");
  const std::uint64_t total = mp3.size();  // 65200 bytes
  // 27384 is exactly 42 % of 65200, so a percentage that came out a hair too low would show as 41.
  sendPiece(kAudioA, 0, 27384, total);
  EXPECT_EQ(label.text(), "carregando...42%");
  sendPiece(kAudioA, 27384, 64483 - 27384, total);  // 98.9 %
  EXPECT_EQ(label.text(), "carregando...98%");
  harness.advance(500);
  EXPECT_TRUE(overlay().visible());
  // At 98 % the overlay may animate, but it must stay short of the frame from which it hides.
  EXPECT_LT(overlay().currentFrame(), AudioPlayer::kOverlayHidingFrame);
  // 64548 bytes are exactly 99 % of the file, the first count at which hiding may begin. The jump
  // to the hiding frame is expected at once, without advancing time.
  sendPiece(kAudioA, 64483, 64548 - 64483, total);  // 99.0 %
  EXPECT_EQ(label.text(), "carregando...99%");
  EXPECT_GE(overlay().currentFrame(), AudioPlayer::kOverlayHidingFrame);
  harness.advance(1000);
  // The hiding takes some time, so it is checked a second later. The effect must then be stopped
  // too, not merely out of sight.
  EXPECT_FALSE(overlay().visible());
  EXPECT_FALSE(element<rt::MovieClip>(*player.view(), "podcast_player_load_effect").playing());
}

TEST_F(PlayerTest, EstimatesTheLengthFromThePartThatHasArrived) {
  start();
  // The server announces twice the file: all of it decoded is half of the estimate.
  sendPiece(kAudioA, 0, mp3.size(), 2 * mp3.size());
  harness.advance(100);
  // The decoded length is scaled up by announced over received bytes: 4000 ms from half of the
  // bytes makes 8000 ms, shown as 00:08.
  EXPECT_EQ(player.duration(), 2 * kFileMs);
  EXPECT_EQ(text("total_time"), "00:08");
  EXPECT_EQ(text("current_time"), "00:00");
  playUntil(1000);
  EXPECT_EQ(text("current_time"), "00:01");
  // While playing, the bar moves in whole percents, rounded to the nearest: 1010 ms of 8000 is
  // 12.6 %, so the scale is 0.13.
  EXPECT_NEAR(barScale(), std::floor(100 * channels()[0].positionMs / (2 * kFileMs) + 0.5) / 100,
              1e-9);
}

TEST_F(PlayerTest, StopsAt99AndAHalfPercentOfTheEstimateAndClearsTheFieldsOnce) {
  start();
  state.ref_playAudiosExe = true;
  sendWhole(kAudioA);
  // The end rule bites at 0.995 * 4000 = 3980 ms. The test stops 30 ms short, sees the fields
  // still set, and then steps 50 ms across the limit.
  playUntil(kFileMs * 0.995 - 30);
  EXPECT_EQ(state.ref_exerciciosExeID, kAudioA);
  harness.advance(50);
  EXPECT_TRUE(channels().empty()) << "stopped before the audio's own end";
  EXPECT_EQ(state.ref_exerciciosExeID, "");
  EXPECT_FALSE(state.ref_playExerciciosExe);
  EXPECT_TRUE(state.ref_playAudiosExe) << "the list's own flag is the list's";
  // 99.5 % rounds up to 100, so the bar ends full although the last few milliseconds are never
  // played.
  EXPECT_EQ(barScale(), 1);
  EXPECT_FALSE(player.playing());
  harness.advance(100);
  EXPECT_FALSE(harness.runtime().scheduler().wantsRefresh());
}

TEST_F(PlayerTest, PausesAndResumesFromThePausedPointAtFullVolume) {
  start();
  sendWhole(kAudioA);
  playUntil(1000);
  player.pause();
  const double pausedAt = player.position();
  // The pause point may lie a little past 1000, since playUntil moves in steps and the sound in
  // whole buffers.
  EXPECT_GE(pausedAt, 1000);
  EXPECT_LT(pausedAt, 1040);
  harness.advance(500);
  EXPECT_TRUE(channels().empty());
  EXPECT_FALSE(harness.runtime().scheduler().wantsRefresh())
      << "a paused player lets the app sleep";
  EXPECT_EQ(harness.runtime().nextWakeMs(), std::numeric_limits<double>::infinity())
      << "and so does its sound";
  EXPECT_EQ(text("current_time"), "00:01");
  player.resume();
  // Advancing by 0 gives the main loop a turn without moving the clock, so the position read next
  // is still the point of the resume.
  harness.advance(0);
  ASSERT_EQ(channels().size(), 1u);
  EXPECT_EQ(channels()[0].volume, 1.0);
  EXPECT_NEAR(channels()[0].positionMs, pausedAt, 10);
  harness.advance(200);
  EXPECT_NEAR(channels()[0].positionMs, pausedAt + 200, 15);
}

struct MoveCase {
  const char* what;
  double along;     // where the finger lands, as a part of the hit bar (outside 0 .. 1 too)
  double expectMs;  // where the sound starts again
};

class PlayerMove : public PlayerTest, public ::testing::WithParamInterface<MoveCase> {};

// The finger first lands in the middle and then moves, so the sound must follow the latest point
// and not the one first touched.
TEST_P(PlayerMove, PlaysFromTheChosenPointAndRestsWhileTheFingerRests) {
  start();
  sendWhole(kAudioA);
  playUntil(500);
  harness.stage().touchDown(onBar(0.5));
  harness.advance(0);
  harness.stage().touchMove(onBar(GetParam().along));  // the finger slides along, and off
  // One refresh at 60 per second, about 16.7 ms, is all the player gets to act on the move.
  harness.advance(1000.0 / 60);
  ASSERT_EQ(channels().size(), 1u);
  // A restart would open another channel, so the same number later on proves that the sound was
  // left running.
  const int channel = channels()[0].channel;
  EXPECT_NEAR(channels()[0].positionMs, GetParam().expectMs, 20);
  EXPECT_EQ(channels()[0].volume, 1.0);
  // During a move the bar follows the finger without rounding, held between 0 and 1: -0.1 gives 0
  // and 1.2 gives 1.
  EXPECT_NEAR(barScale(), std::clamp(GetParam().along, 0.0, 1.0), 1e-9);
  harness.advance(10 * 1000.0 / 60);  // the finger rests: no restart, the sound goes on
  // Left out for the point beyond the end, where expectMs is 4000 and no sound remains to go on.
  // From a quarter of the way, ten refreshes lead from 1000 to about 1167 ms.
  if (GetParam().expectMs < kFileMs - 200) {
    ASSERT_EQ(channels().size(), 1u);
    EXPECT_EQ(channels()[0].channel, channel);
    EXPECT_NEAR(channels()[0].positionMs, GetParam().expectMs + 10 * 1000.0 / 60, 10);
  }
}

INSTANTIATE_TEST_SUITE_P(Points, PlayerMove,
                         ::testing::Values(MoveCase{"a quarter of the way", 0.25, 1000},
                                           MoveCase{"left of the bar", -0.1, 0},
                                           MoveCase{"beyond its end", 1.2, kFileMs}),
                         NamedByWhat());

// The move begins on a paused player and still makes sound, while the pause point stays as it was:
// the two positions are kept apart.
TEST_F(PlayerTest, AMoveFollowsTheFingerAndATouchUpAnywhereEndsIt) {
  start();
  sendWhole(kAudioA);
  harness.advance(100);  // all of it decoded: the estimate is the file's length
  player.pause();
  const double pausedAt = player.position();
  harness.stage().touchDown(onBar(0.25));
  harness.advance(0);
  harness.stage().touchMove(onBar(0.75));
  harness.advance(1000.0 / 60);
  ASSERT_EQ(channels().size(), 1u);
  // Three quarters of 4000 ms. The tolerance covers the refresh that passed since the move.
  EXPECT_NEAR(channels()[0].positionMs, 3000, 25);
  EXPECT_TRUE(player.moving());
  harness.stage().touchUp({10, 1500});  // far from the bar
  EXPECT_FALSE(player.moving());
  harness.advance(100);
  // Once the finger is up, the bar goes back to following the sound in whole percents.
  EXPECT_NEAR(barScale(), std::floor(channels()[0].positionMs / kFileMs * 100 + 0.5) / 100, 1e-9);
  EXPECT_EQ(player.position(), pausedAt) << "a move leaves the pause point alone";
}

// Key and tempo: the playing audio goes on from the same point, shaped, and says so in the
// app's state; a new audio and a stop set everything back.
TEST_F(PlayerTest, KeyAndTempoGoOnFromTheSamePointUntilANewAudioOrAStop) {
  start();
  sendWhole(kAudioA);
  harness.advance(500);
  const double before = channels().at(0).positionMs;
  // Both settings change before the main loop gets a turn, and one channel must come out with both
  // applied.
  player.setKey(-2);
  player.setTempo(0.8);
  harness.advance(0);
  ASSERT_EQ(channels().size(), 1u);
  EXPECT_NEAR(channels()[0].positionMs, before, 20) << "no start from the beginning";
  EXPECT_EQ(channels()[0].shape.semitones, -2);
  EXPECT_EQ(channels()[0].shape.tempo, 0.8);
  EXPECT_EQ(channels()[0].volume, AudioPlayer::kFirstStartVolume);
  EXPECT_EQ(state.ref_tom, -2);
  // The state holds the tempo as a whole percentage, so 0.8 is stored as 80 and the original speed
  // as 100.
  EXPECT_EQ(state.ref_velocidade, 80);
  harness.advance(1000);
  // Positions count time in the audio, not on the clock: 1000 ms at a tempo of 0.8 use up 800 ms
  // of the audio.
  EXPECT_NEAR(channels().at(0).positionMs, before + 800, 40) << "the bar follows the audio's time";
  EXPECT_NEAR(player.playingPositionMs(), channels()[0].positionMs, 20);
  player.setKey(9);  // kept within the range
  EXPECT_EQ(player.shape().semitones, rt::PlaybackShape::kMaxSemitones);

  player.pause();
  player.resume();  // a resume keeps them
  harness.advance(0);
  EXPECT_EQ(channels().at(0).shape.tempo, 0.8);
  state.ref_exerciciosExeID = kAudioB;
  player.playMp3();  // another audio: back to the original
  EXPECT_EQ(player.shape().tempo, 1);
  EXPECT_EQ(state.ref_tom, 0);
  EXPECT_EQ(state.ref_velocidade, 100);
  player.setTempo(0.5);
  player.stop();  // leaving the page
  EXPECT_EQ(player.shape().tempo, 1);
  {
    // The inner block is there for its end: destroying a player must set the shared key back to 0,
    // or the next page would show a key that nothing plays in.
    AudioPlayer other(harness.runtime(), state);  // a page's player, gone with the face
    other.setKey(2);
    EXPECT_EQ(state.ref_tom, 2);
  }
  EXPECT_EQ(state.ref_tom, 0);
}

TEST_F(PlayerTest, AnABLoopRepeatsUntilClearedOrAMoveOutsideIt) {
  start();
  sendWhole(kAudioA);
  harness.advance(100);
  player.setTempo(0.75);
  // An end without a start is refused and must leave no half-set loop behind.
  EXPECT_EQ(player.markLoopEnd(), AudioPlayer::LoopMark::NoStart);
  EXPECT_EQ(player.markLoopStart(), AudioPlayer::LoopMark::Started);
  harness.advance(50);
  EXPECT_EQ(player.markLoopEnd(), AudioPlayer::LoopMark::TooShort) << "37 ms of audio";
  EXPECT_FALSE(player.shape().looped());
  // The refused end keeps the start mark. The loop therefore measures from the first mark: 50 +
  // 800 ms on the clock at 0.75 make about 638 ms of audio.
  harness.advance(800);
  EXPECT_EQ(player.markLoopEnd(), AudioPlayer::LoopMark::Set);
  const rt::PlaybackShape loop = player.shape();
  ASSERT_TRUE(loop.looped());
  EXPECT_NEAR(loop.loopToMs - loop.loopFromMs, 850 * 0.75, 40);
  EXPECT_EQ(state.ref_trechoA, loop.loopFromMs);
  for (int i = 0; i < 30; ++i) {  // four turns
    harness.advance(100);
    // Checked after every step, so one slip past the end is caught and not only a wrong final
    // position. The start allows 1 ms for rounding.
    ASSERT_GE(channels().at(0).positionMs, loop.loopFromMs - 1);
    ASSERT_LT(channels()[0].positionMs, loop.loopToMs);
  }
  player.setKey(3);  // the loop holds through a change of key
  EXPECT_TRUE(player.shape().looped());

  // B before A: swapped
  harness.advance(100);
  player.clearLoop();
  EXPECT_FALSE(player.shape().looped());
  // Running on for 600 ms at 0.75 adds 450 ms of audio, which keeps b - 400 above zero in the step
  // back below.
  harness.advance(600);
  const double b = player.playingPositionMs();
  player.markLoopStart();
  harness.advance(0);
  player.pause();
  // Set while paused, so that resume starts from here. The end is then marked 400 ms before the
  // start, and the player has to put the two in order.
  player.setPosition(b - 400);
  player.resume();
  harness.advance(0);
  EXPECT_EQ(player.markLoopEnd(), AudioPlayer::LoopMark::Swapped);
  EXPECT_LT(player.shape().loopFromMs, player.shape().loopToMs);

  // a move of the playing point outside the loop clears it
  harness.stage().touchDown(onBar(0.9));
  harness.advance(1000.0 / 60);
  harness.stage().touchUp(onBar(0.9));
  EXPECT_FALSE(player.shape().looped());
  EXPECT_EQ(state.ref_trechoB, 0);
}

// Each case breaks the stream in its own way. The function gets the running test by reference, so
// it can use that test's harness, sendPiece and mp3.
struct FailureCase {
  const char* what;
  void (*fail)(PlayerTest& t);
};

class PlayerFailure : public PlayerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PlayerFailure, ShowsItEndsOnceAndWaitsForNothing) {
  start();
  state.ref_playAudiosExe = true;
  GetParam().fail(*this);
  // Long enough for sound that had already arrived to play out: at 16.3 bytes per millisecond,
  // 20000 bytes last about 1.2 s and 30100 about 1.8 s.
  harness.advance(3000);
  EXPECT_EQ(text("podcast_player_load_txt"), AudioPlayer::kLoadFailed);
  EXPECT_TRUE(overlay().visible());
  EXPECT_TRUE(channels().empty());
  EXPECT_EQ(state.ref_exerciciosExeID, "");
  EXPECT_FALSE(state.ref_playExerciciosExe);
  EXPECT_FALSE(player.playing());
  EXPECT_FALSE(harness.runtime().scheduler().wantsRefresh());
  EXPECT_FALSE(harness.http().findPending(kAudioA)) << "nothing more is downloaded";
  // Ending clears this field. Filling it again shows whether the failed player would clear it a
  // second time.
  state.ref_exerciciosExeID = kAudioB;  // the other player's audio, say
  harness.advance(500);
  EXPECT_EQ(state.ref_exerciciosExeID, kAudioB) << "the end actions ran once";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PlayerFailure,
    ::testing::Values(
        FailureCase{"refused",
                    [](PlayerTest& t) { ASSERT_TRUE(t.harness.http().failTo(kAudioA)); }},
        FailureCase{
            "not found",
            [](PlayerTest& t) { ASSERT_TRUE(t.harness.http().respondTo(kAudioA, 404, "")); }},
        FailureCase{"dropped mid-way",
                    [](PlayerTest& t) {
                      t.sendPiece(kAudioA, 0, 20000, t.mp3.size());
                      ASSERT_TRUE(t.harness.http().failTo(kAudioA, "connection reset"));
                    }},
        FailureCase{"not an MP3",
                    [](PlayerTest& t) {
                      // The status is 200, so the failure can only be noticed from the content,
                      // when no sound can be decoded from it.
                      ASSERT_TRUE(t.harness.http().respondTo(
                          kAudioA, 200, "<html><body>Manutenção</body></html>"));
                    }},
        FailureCase{"truncated inside a frame",
                    [](PlayerTest& t) {
                      // The answer ends in good order as far as the server is concerned. Only the
                      // last frame of the MP3 is incomplete.
                      ASSERT_TRUE(t.harness.http().respondTo(kAudioA, 200, t.mp3.substr(0, 30100)));
                    }},
        FailureCase{"announcing more than a stream takes",
                    [](PlayerTest& t) {
                      // Announces 4 GiB while sending 8192 bytes. The shift is done in 64 bits
                      // because the value doesn't fit in 32.
                      t.sendPiece(kAudioA, 0, 8192, std::uint64_t{4} << 30);
                      EXPECT_EQ(t.text("total_time"), "00:00") << "no estimate from the claim";
                    }}),
    NamedByWhat());

// The request's state in the fake server.
rt::headless::RecordedRequest::State stateOf(rt::headless::FakeHttp& http, std::uint64_t id) {
  // Ids count from 1 and the list from 0, so request 1 is at index 0.
  return http.requests().at(id - 1).state;
}

TEST_F(PlayerTest, APauseKeepsTheDownloadAndAStopOrANewAudioEndsIt) {
  using State = rt::headless::RecordedRequest::State;
  start();
  // The id is kept because the request must still be looked up after it has stopped being pending.
  const std::uint64_t a = download(kAudioA);
  sendPiece(kAudioA, 0, 20000, mp3.size());
  player.pause();
  harness.advance(100);
  EXPECT_EQ(stateOf(harness.http(), a), State::Pending);
  player.resume();
  player.stop();
  harness.advance(100);
  EXPECT_EQ(stateOf(harness.http(), a), State::Cancelled);
  // The server refuses to send more to a cancelled request, which shows that the transfer itself
  // has ended and not just its playback.
  EXPECT_FALSE(harness.http().sendChunk(a, mp3.substr(20000), mp3.size()));

  start(kAudioB);
  const std::uint64_t b = download(kAudioB);
  state.ref_exerciciosExeID = kAudioA;
  player.playMp3();
  harness.advance(0);
  EXPECT_EQ(stateOf(harness.http(), b), State::Cancelled);
  // Only the new audio's request may be left over.
  EXPECT_EQ(harness.http().pending().size(), 1u);
}

// An endless answer of sound: the stream takes no more past its cap, and the download ends
// there, while what was decoded plays on.
TEST_F(PlayerTest, ADownloadEndsAtTheStreamsCap) {
  start();
  const std::uint64_t id = download(kAudioA);
  // Filled below with whole copies of the file until it holds at least 8 MiB: 129 copies, 8410800
  // bytes. Whole copies keep the sound decodable across the joins.
  std::string piece;
  while (piece.size() < (std::size_t{8} << 20)) piece += mp3;
  std::size_t sent = 0;
  // The total is given as 0, so the player has no announced size to refuse and must notice the cap
  // from the bytes received. The loop ends when the server can no longer send.
  while (harness.http().sendChunk(id, piece, 0)) {
    harness.advance(0);
    sent += piece.size();
    // Keeps the loop itself from running forever if the download is never ended: one piece beyond
    // the cap is the most it may take.
    ASSERT_LE(sent, rt::AudioStream::kMaxBytes + piece.size()) << "still downloading";
  }
  EXPECT_GT(sent, rt::AudioStream::kMaxBytes);
  EXPECT_EQ(text("podcast_player_load_txt"), AudioPlayer::kLoadFailed);
  // The label reports the failure while the channel stays open, so the two don't exclude each
  // other.
  EXPECT_EQ(channels().size(), 1u);
}

TEST_F(PlayerTest, ADroppedDownloadPlaysWhatArrivedFirst) {
  start();
  // Half of the file, so 2000 ms of sound. It is still heard after 1 s and must be over after 3 s.
  sendPiece(kAudioA, 0, 32600, mp3.size());
  ASSERT_TRUE(harness.http().failTo(kAudioA, "connection reset"));
  harness.advance(1000);
  ASSERT_EQ(channels().size(), 1u);
  EXPECT_GT(loudestSinceLastCheck(), 0.1f);
  harness.advance(2000);
  EXPECT_TRUE(channels().empty());
}

TEST_F(PlayerTest, AnotherPlayerPlayingKeepsItsFieldsWhenThisOnesAudioHasEnded) {
  AudioPlayer other(harness.runtime(), state);
  harness.stage().addChild(other.view());
  start();
  sendWhole(kAudioA);
  playUntil(kFileMs);
  harness.advance(100);
  // The first player has ended and cleared the fields, which the test fills again for the other
  // one. The first player still exists, and must not clear them once more during the second that
  // follows.
  ASSERT_EQ(state.ref_exerciciosExeID, "");
  state.ref_exerciciosExeID = kAudioB;
  state.ref_playExerciciosExe = true;
  other.playMp3();
  sendWhole(kAudioB);
  harness.advance(1000);
  EXPECT_EQ(state.ref_exerciciosExeID, kAudioB);
  EXPECT_TRUE(state.ref_playExerciciosExe);
  ASSERT_EQ(channels().size(), 1u);
  EXPECT_TRUE(other.playing());
}

TEST_F(PlayerTest, ANewAudioReplacesTheOldOneAtOnce) {
  start();
  sendWhole(kAudioA);
  playUntil(1000);
  state.ref_exerciciosExeID = kAudioB;
  player.playMp3();
  sendWhole(kAudioB);
  harness.advance(100);
  ASSERT_EQ(channels().size(), 1u);
  // The new audio starts from its beginning. A position near 1100 would mean that the old one's
  // point was carried over.
  EXPECT_NEAR(channels()[0].positionMs, 100, 20);
  // A new audio counts as a first start, so it gets that volume again.
  EXPECT_EQ(channels()[0].volume, AudioPlayer::kFirstStartVolume);
  EXPECT_EQ(harness.http().requests().back().url, kAudioB);
}

struct TimeCase {
  const char* what;
  double ms;
  const char* shown;
};

class MinutesSeconds : public ::testing::TestWithParam<TimeCase> {};

// Hours are dropped, not shown: 3665 seconds are 61 minutes and 5 seconds, and 61 wraps to 01. NaN
// and infinity have to be caught before any conversion to an integer, which C++ leaves undefined
// for them.
TEST_P(MinutesSeconds, ShowsWholeSecondsAndWrapsMinutesAt60) {
  EXPECT_EQ(minutesSeconds(GetParam().ms), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Times, MinutesSeconds,
    ::testing::Values(TimeCase{"nothing", 0, "00:00"},
                      TimeCase{"nine point nine seconds truncated", 9900, "00:09"},
                      TimeCase{"three minutes", 180000, "03:00"},
                      TimeCase{"61 minutes 5 seconds wrapped", (61 * 60 + 5) * 1000.0, "01:05"},
                      TimeCase{"not a number", NAN, "00:00"},
                      TimeCase{"infinite", INFINITY, "00:00"}),
    NamedByWhat());

}  // namespace
}  // namespace tonvika::testing
