// browser/practice_sheet: the practice sheet ("Cantar") of the video page's audio player.
// A sung melody against the guide's notes along the strip and in the readout, the microphone
// opened only while the sheet is open, what a bad input says, the first note, and the
// player's flows with the sheet open.
#include "browser/practice_sheet.h"

#include <algorithm>
#include <string>
#include <vector>

#include "net/api.h"

#include "browser/video_audios.h"

#include "tests/browser/browser_fixture.h"
#include "tests/browser/player_fixture.h"

#include "tools/sing/voice_synth.h"

namespace tonvika::testing {
namespace {

using nlohmann::json;
using rt::AudioInput;

// The start of the list request; the video's id is appended to it when the fake server is told
// which request to answer.
constexpr const char* kAudioList = "request_list_videos_audios.php?id_video=";
constexpr const char* kSheet = "cantar_audiosExe_mc";
constexpr const char* kButton = "audiosExe_player_mc/bt_cantar_mc";
// The guide's notes in aquecimento_respiracao.mp3: A2, B2, C#3 (MIDI 45, 47, 49).
constexpr const char* kGuide = "mobile/listas/videos/audios/aquecimento_respiracao.mp3";

// Times count from the start of the song. The notes must be in order and must not overlap, since
// melody() appends them one after another.
struct SungNote {
  double fromMs, toMs;
  double midi;  // fractional: the cents off a note
};

// What the singer sings, at the microphone's rate, silent between the notes.
rt::MonoSound melody(const std::vector<SungNote>& notes, int rate = 48000) {
  rt::MonoSound song{rate, {}};
  for (const SungNote& n : notes) {
    // Fills the gap before the note with zeros: a note from 1200 ms at 48000 frames a second
    // starts at frame 57600. If the song were already longer than that, resize would cut off the
    // end of the note before.
    song.frames.resize(static_cast<std::size_t>(n.fromMs * rate / 1000), 0.0f);
    voice::Voice v;
    v.rate = rate;
    v.midiNote = n.midi;
    // The voice is given a length, not an end: a note from 1200 to 3900 ms is sung for 2.7 s.
    v.seconds = (n.toMs - n.fromMs) / 1000;
    const voice::Sung sung = voice::sing(v);
    song.frames.insert(song.frames.end(), sung.samples.begin(), sung.samples.end());
  }
  return song;
}

// The video page's audio panel, open with nine audios, its sheet over the screen's foot; the
// fake server answers each audio with `mp3`, the guide.
class SheetPage {
 public:
  // The microphone's rate is an option of the harness, so it has to be settled before the harness
  // is built, ahead of everything in the body.
  explicit SheetPage(int microphoneRate = 48000) : harness(withMicrophoneRate(microphoneRate)) {
    state.ref_screenResolutionX = 1080;
    state.ref_screenResolutionY = 1920;
    // The bases must be set before the panel asks for its list. audio() builds its addresses from
    // the same state, so the answers sent to them match what the player asks for.
    net::setServerBases(state, "http://127.0.0.1:9/");
    content->setY(kConteudosY);
    harness.stage().addChild(content);
    harness.stage().addChild(layer);
    panel = std::make_unique<VideoAudios>(harness.runtime(), state, kConteudosY,
                                          [this](int midi) { played.push_back(midi); });
    content->addChild(panel->view());
    panel->placeSheet(*layer);
    panel->show();
    panel->startForVideo("abc123");
    // An answer needs a request that is waiting, so this comes after startForVideo(); the turn
    // that follows lets the panel take the list in.
    EXPECT_TRUE(
        harness.http().respondTo(kAudioList + std::string("abc123"), 200, videoAudioAnswer(9)));
    harness.advance(0);
    // This touch and the 1.1 s after it bring the panel to the state the tests start from. The
    // same button, touched once more, is how one of the closing cases below shuts the panel.
    harness.touchDown("info_audios_fundo_mc/bt_video_audios_fechar_mc");
    harness.advance(1100);
  }

  void sendWhole(const std::string& url) {
    ASSERT_TRUE(harness.http().respondTo(url, 200, mp3));
    harness.advance(0);
  }
  std::vector<rt::SoundingChannel> channels() {
    return harness.runtime().audio().sounding().channels;
  }
  static rt::headless::Options withMicrophoneRate(int rate) {
    rt::headless::Options o;
    o.microphoneRate = rate;
    return o;
  }

  rt::MovieClip& item(std::size_t i) { return videoAudioItem(harness, i); }
  void tapItem(std::size_t i) { tapVideoAudio(harness, i); }
  // Files count from 1 while items count from 0: tapItem(0) asks for audio(1), tapItem(1) for
  // audio(2).
  std::string audio(int n) { return net::videoAudioUrl(state, "ex" + std::to_string(n) + ".mp3"); }
  // The first audio plays the guide, and the singer starts with it.
  void playGuideAndSing(const std::vector<SungNote>& notes) {
    // The tap starts the download and sendWhole() answers it, so the order is fixed. The singing
    // begins with no time passed since the audio came in, which lets the times in SungNote be
    // compared with the position of the playing audio. With no notes the microphone is given
    // nothing to sing.
    tapItem(0);
    sendWhole(audio(1));
    if (!notes.empty()) harness.microphone().sing(melody(notes, harness.microphone().sampleRate()));
  }
  // The button is a toggle: called with the sheet already open, this closes it.
  void openSheet() {
    harness.touchDown(kButton);
    harness.advance(0);
  }
  // Goes by the position of the sounding audio, not by time passed, one sixtieth of a second a
  // step, so it stops up to about 17 ms late. While nothing sounds it keeps stepping. After 2000
  // steps, some 33 s, it gives up without failing, and the checks that follow have to notice.
  void runTo(double playingMs) {
    for (int i = 0; i < 2000; ++i) {
      const auto now = channels();
      if (!now.empty() && now.front().positionMs >= playingMs) return;
      harness.advance(1000.0 / 60);
    }
  }
  std::string sheetText(const std::string& name) {
    // The cast is to a reference, so a name that belongs to something other than a text field
    // throws and does not yield an empty text.
    return dynamic_cast<rt::TextField&>(harness.get(std::string(kSheet) + "/" + name)).text();
  }
  rt::Color readoutColour() {
    return dynamic_cast<rt::TextField&>(harness.get(std::string(kSheet) + "/cantar_leitura"))
        .format()
        .color;
  }
  // What the sheet has drawn is read from the tree's dump as filled rectangles with place, size
  // and colour, so the tests compare numbers and need no pixels.
  json fills(const std::string& shape) {
    return rt::dumpTree(harness.get(std::string(kSheet) + "/" + shape))["fills"];
  }
  // The trace's colours from left to right, each run of one colour once.
  std::vector<std::string> coloursAlongTheStrip() {
    json trace = fills("cantar_traco");
    std::vector<std::pair<double, std::string>> points;
    for (const json& p : trace) points.emplace_back(p["x"].get<double>(), p["color"]);
    // Orders by x first and by the colour's text where two fills share an x. Without it the runs
    // would follow the order of drawing, not the order along the strip.
    std::sort(points.begin(), points.end());
    // Green, green, yellow, yellow, red becomes green, yellow, red. A colour that comes back after
    // another one starts a new run and is listed again.
    std::vector<std::string> runs;
    for (const auto& p : points)
      if (runs.empty() || runs.back() != p.second) runs.push_back(p.second);
    return runs;
  }
  bool microphoneOpen() { return harness.microphone().status() == AudioInput::Status::Open; }

  static constexpr double kConteudosY = 92;
  // The harness and the state are declared before the panel that is built with them, so they are
  // still alive when the panel is destroyed.
  rt::headless::Harness harness;
  AppState state;
  // Read at the moment an audio is answered, so a test that needs another guide replaces it before
  // playGuideAndSing().
  std::string mp3 = demoContent(kGuide);
  std::shared_ptr<rt::Sprite> content = std::make_shared<rt::Sprite>();
  std::shared_ptr<rt::Sprite> layer = std::make_shared<rt::Sprite>();
  std::unique_ptr<VideoAudios> panel;
  // The MIDI numbers that the panel hands to its callback, in the order they were asked for.
  std::vector<int> played;
};

// The page is a class of its own and not part of the fixture, so a test that loops over cases can
// build a fresh page for each one.
class PracticeSheetTest : public ::testing::Test, public SheetPage {};

// The colours as the dump writes them. Green, yellow and red go with the readout's in-tune, near
// and off colours; white is the line drawn when the guide gives no note to compare with.
const std::string kGreen = "#43A047", kYellow = "#FDD835", kRed = "#E53935", kWhite = "#FFFFFF";

// In tune on A2, 38 cents sharp then 80 on B2, and C#3 an octave above the guide.
const std::vector<SungNote> kSung = {
    {1200, 3900, 45.0}, {4100, 5400, 47.38}, {5500, 6800, 47.8}, {7000, 9700, 61.0}};

TEST_F(PracticeSheetTest, ASungMelodyIsReadAndColouredAgainstTheGuidesNotes) {
  openSheet();
  playGuideAndSing(kSung);
  runTo(3500);
  ASSERT_EQ(panel->sheet().isOpen(), true);
  EXPECT_EQ(sheetText("cantar_alvo"), rt::noteName(45));
  // rfind with position 0 asks whether the text begins with the note's name and two spaces; what
  // follows the name is left open.
  EXPECT_EQ(sheetText("cantar_leitura").rfind(rt::noteName(45) + "  ", 0), 0u)
      << sheetText("cantar_leitura");
  EXPECT_EQ(readoutColour(), kInTuneColour);
  EXPECT_EQ(sheetText("cantar_oitava"), "");
  EXPECT_EQ(sheetText("cantar_aviso"), "");
  // The line runs along the bar of its note, in tune.
  json bars = fills("cantar_alvos");
  ASSERT_FALSE(bars.empty());
  for (const json& bar : bars) EXPECT_EQ(bar["color"], "#99AABB");
  json trace = fills("cantar_traco");
  ASSERT_GT(trace.size(), 100u);
  const json& last = trace.back();
  const json& bar = bars[0];
  // Compares the middle of the newest piece of the line with the middle of the guide's first bar.
  // Both heights are halved because the line and the bar differ in thickness.
  EXPECT_NEAR(last["y"].get<double>() + last["height"].get<double>() / 2,
              bar["y"].get<double>() + bar["height"].get<double>() / 2, 3);

  runTo(5300);
  EXPECT_EQ(sheetText("cantar_alvo"), rt::noteName(47));
  // 5300 ms lies in the note sung at 47.38, which is 38 cents above the guide's 47.
  EXPECT_EQ(readoutColour(), kNearColour);
  runTo(6100);
  // The distance is taken from the guide's note, not from the nearest one: 47.8 is 20 cents under
  // 48 but 80 cents over the guide's 47, so it counts as off.
  EXPECT_EQ(readoutColour(), kOffColour);
  // At 6100 ms the pieces sung in all three colours are still on the strip, oldest at the left.
  EXPECT_EQ(coloursAlongTheStrip(), (std::vector<std::string>{kGreen, kYellow, kRed}));

  runTo(8500);
  EXPECT_EQ(sheetText("cantar_alvo"), rt::noteName(49));
  // The readout names the note really sung, 61, while the target stays 49. The 12 semitones
  // between them are a whole octave, which leaves no distance to colour and is told in a text of
  // its own.
  EXPECT_EQ(sheetText("cantar_leitura").rfind(rt::noteName(61) + "  ", 0), 0u)
      << sheetText("cantar_leitura");
  EXPECT_EQ(readoutColour(), kInTuneColour) << "an octave above the guide is in tune";
  EXPECT_EQ(sheetText("cantar_oitava"), "1 oitava acima do guia");
  EXPECT_EQ(coloursAlongTheStrip().back(), kGreen);
}

// The microphone's own rate, whatever the output's: the same notes.
class PracticeSheetAtMicrophoneRate : public ::testing::TestWithParam<int>, public SheetPage {
 public:
  // The test parameter is already set when the fixture is constructed, so it can be passed to the
  // base, where the harness needs it.
  PracticeSheetAtMicrophoneRate() : SheetPage(GetParam()) {}
};

TEST_P(PracticeSheetAtMicrophoneRate, ReadsTheSameNotes) {
  openSheet();
  // The melody is made at the microphone's own rate, so the pitches and times are the same for
  // each parameter; a reader that assumed 48000 would hear 45 as another note.
  playGuideAndSing(kSung);
  runTo(3500);
  EXPECT_EQ(sheetText("cantar_leitura").rfind(rt::noteName(45) + "  ", 0), 0u)
      << sheetText("cantar_leitura");
  EXPECT_EQ(readoutColour(), kInTuneColour);
  // 6400 ms is inside the note sung at 47.8, 80 cents over the guide's 47.
  runTo(6400);
  EXPECT_EQ(readoutColour(), kOffColour);
}

// The suffix keeps the names readable and made of letters and digits, as gtest requires: 44100Hz
// and 16000Hz.
INSTANTIATE_TEST_SUITE_P(Rates, PracticeSheetAtMicrophoneRate, ::testing::Values(44100, 16000),
                         [](const auto& info) { return std::to_string(info.param) + "Hz"; });

// apoio_notas_longas.mp3 opens each round with a reference chord whose bass (D2) lies two
// octaves under the sung D4 from 1.1 s: both do not fit in the strip at once, and the strip
// shows the note under way with the voice along it.
TEST_F(PracticeSheetTest, TheStripShowsTheNoteUnderWayWhenTheGuideSpansMoreThanItHolds) {
  mp3 = demoContent("mobile/listas/exerciciosExe/apoio_notas_longas.mp3");
  openSheet();
  playGuideAndSing({{1300, 3000, 62.0}});
  // Where the present moment stands on the strip: the share of its time that is past, scaled to a
  // width of 1000 units.
  const double playingPointX = PracticeSheet::kPastMs / PracticeSheet::kStripMs * 1000;
  // Returns the bar that covers the playing point, edges included. With no bar there it returns a
  // JSON null, which the callers test before they read a position from it.
  const auto barAtThePlayingPoint = [&]() -> json {
    for (const json& bar : fills("cantar_alvos")) {
      const double x = bar["x"].get<double>();
      if (x <= playingPointX && playingPointX <= x + bar["width"].get<double>()) return bar;
    }
    return nullptr;
  };
  // 600 ms is before the sung note of the guide begins at 1.1 s, so the bar found here belongs to
  // the chord; 2500 ms falls inside both the guide's note and the singer's.
  runTo(600);
  EXPECT_FALSE(barAtThePlayingPoint().is_null()) << "the chord's bass, under way";
  runTo(2500);
  EXPECT_EQ(sheetText("cantar_alvo"), rt::noteName(62));
  const json bar = barAtThePlayingPoint();
  ASSERT_FALSE(bar.is_null()) << fills("cantar_alvos");
  json trace = fills("cantar_traco");
  ASSERT_FALSE(trace.empty());
  const json& last = trace.back();
  EXPECT_NEAR(last["y"].get<double>() + last["height"].get<double>() / 2,
              bar["y"].get<double>() + bar["height"].get<double>() / 2, 3);
}

TEST_F(PracticeSheetTest, AGuideWithoutStableNotesShowsTheSungLineAlone) {
  mp3 = fileBytes(TONVIKA_TEST_FIXTURES "/audio/noise.mp3");  // no notes in it
  openSheet();
  // 57.1 is ten cents above 57. The readout still names the note, but with no target there is
  // nothing to be in tune with, so the line stays white.
  playGuideAndSing({{500, 2500, 57.1}});
  runTo(2200);
  EXPECT_TRUE(panel->player().noteTargets().empty());
  EXPECT_TRUE(fills("cantar_alvos").empty());
  EXPECT_EQ(sheetText("cantar_alvo"), "");
  EXPECT_EQ(sheetText("cantar_leitura").rfind(rt::noteName(57) + "  ", 0), 0u);
  EXPECT_EQ(coloursAlongTheStrip(), (std::vector<std::string>{kWhite}));
  // The touch must have no effect, and the button shows that by being partly transparent.
  harness.touchDown(std::string(kSheet) + "/bt_cantar_nota_inicial");
  EXPECT_TRUE(played.empty()) << "no note to give";
  EXPECT_LT(harness.get(std::string(kSheet) + "/bt_cantar_nota_inicial").alpha(), 1);
}

TEST_F(PracticeSheetTest, NotaInicialPlaysTheGuidesFirstNote) {
  openSheet();
  playGuideAndSing({});
  runTo(1500);
  harness.touchDown(std::string(kSheet) + "/bt_cantar_nota_inicial");
  // The guide's notes are 45, 47 and 49; the first is handed over exactly once, though no one has
  // sung.
  EXPECT_EQ(played, (std::vector<int>{45}));
}

TEST_F(PracticeSheetTest, TheMicrophoneIsOpenOnlyWhileTheSheetIs) {
  using Close = std::function<void(SheetPage&)>;
  // Each way gets the whole page and not just the panel, because the last one destroys the panel.
  // For that reason the checks after closing look at the harness and the state alone.
  const std::vector<std::pair<const char*, Close>> ways = {
      {"the sheet's close button",
       [](SheetPage& t) { t.harness.touchDown(std::string(kSheet) + "/bt_cantar_fechar"); }},
      {"Cantar again", [](SheetPage& t) { t.harness.touchDown(kButton); }},
      {"the panel closing",
       [](SheetPage& t) { t.harness.touchDown("info_audios_fundo_mc/bt_video_audios_fechar_mc"); }},
      {"the page left", [](SheetPage& t) { t.panel->stopAndClose(); }},
      {"a testimonial opened", [](SheetPage& t) { t.panel->hide(); }},
      {"the face left", [](SheetPage& t) { t.panel.reset(); }},
  };
  for (const auto& [name, close] : ways) {
    SCOPED_TRACE(name);
    SheetPage t;
    // Building the page and opening the panel must not open the microphone; that waits for the
    // sheet.
    EXPECT_FALSE(t.state.ref_microfone);
    EXPECT_EQ(t.harness.microphone().status(), AudioInput::Status::Closed);
    t.openSheet();
    EXPECT_TRUE(t.microphoneOpen());
    EXPECT_TRUE(t.state.ref_microfone);
    EXPECT_TRUE(t.harness.find(kSheet));
    EXPECT_EQ(dynamic_cast<rt::MovieClip&>(t.harness.get(kButton)).currentFrame(), kOnPicture);
    close(t);
    // One turn without time passing, so that what the closing set going is done before the
    // microphone is checked.
    t.harness.advance(0);
    EXPECT_EQ(t.harness.microphone().status(), AudioInput::Status::Closed);
    EXPECT_FALSE(t.state.ref_microfone);
    EXPECT_FALSE(t.harness.find(kSheet));
  }
}

// Closed, the sheet leaves every element of the page where it was, also after it was open.
TEST_F(PracticeSheetTest, ClosedItLeavesThePageAsItWas) {
  tapItem(0);
  sendWhole(audio(1));
  runTo(1000);
  // Both dumps are taken while the audio plays, so they differ in what the player moves and in
  // nothing that comes from starting or stopping.
  harness.advance(1000);
  json before = rt::dumpTree(*content);
  openSheet();
  harness.advance(500);
  harness.touchDown(kButton);
  harness.advance(0);
  json after = rt::dumpTree(*content);
  // Only the times and the bar moved on meanwhile.
  for (json* dump : {&before, &after}) {
    // Calls itself, hence the std::function. The player's children are emptied before the loop, so
    // the walk ends there, while the player's own place and size are still compared.
    std::function<void(json&)> stripPlayer = [&](json& node) {
      if (node["name"] == "audiosExe_player_mc") node["children"] = json::array();
      for (json& c : node["children"]) stripPlayer(c);
    };
    stripPlayer(*dump);
  }
  EXPECT_EQ(before, after);
  // The sheet lives in the layer, outside the content that was dumped, so its removal needs a
  // check of its own.
  EXPECT_TRUE(layer->children().empty());
}

TEST_F(PracticeSheetTest, WithoutAMicrophoneTheSheetSaysSoAndTheAudioPlaysOn) {
  // Unplugged before the sheet opens: the sheet opens all the same, but the state must not claim a
  // microphone.
  harness.microphone().unplug();
  openSheet();
  EXPECT_EQ(sheetText("cantar_aviso"), "Microfone indispon\u00EDvel");
  EXPECT_FALSE(state.ref_microfone);
  playGuideAndSing(kSung);
  runTo(2500);
  EXPECT_FALSE(channels().empty());
  EXPECT_EQ(sheetText("cantar_leitura"), "");
  EXPECT_EQ(sheetText("cantar_alvo"), rt::noteName(45)) << "the targets still show";
}

struct BadInput {
  const char* name;
  // Applied to the microphone in the middle of a song that was heard well until then.
  std::function<void(rt::headless::VirtualAudioInput&)> fault;
  const char* line;
};

TEST_F(PracticeSheetTest, ABadInputSaysWhatIsWrongAndNothingIsStuck) {
  const std::vector<BadInput> cases = {
      {"unplugged mid-song", [](auto& mic) { mic.unplug(); }, kMicrophoneLost},
      {"only zeros", [](auto& mic) { mic.stopSinging(); }, kMicrophoneSilent},
      {"clipping",
       [](auto& mic) {
         rt::MonoSound square{mic.sampleRate(), {}};
         // The sign flips each 100 frames, so a cycle takes 200: at 48000 frames a second that is
         // 240 Hz at full scale. Four seconds outlast the 2.5 s that the test waits.
         for (int i = 0; i < 4 * mic.sampleRate(); ++i)
           square.frames.push_back(i / 100 % 2 ? 1.0f : -1.0f);
         mic.sing(square);
       },
       kMicrophoneClipping},
      {"silence in the room",
       [](auto& mic) {
         rt::MonoSound hiss{mic.sampleRate(), {}};
         // The remainder runs from 0 to 200, so the samples stay within plus or minus 0.001: very
         // quiet, yet not the plain zeros of the case above. At 48000 frames a second the product
         // reaches about 1.52 billion, which fits a 32-bit int; a much higher rate would not.
         for (int i = 0; i < 4 * mic.sampleRate(); ++i)
           hiss.frames.push_back(0.001f * static_cast<float>((i * 7919) % 201 - 100) / 100);
         mic.sing(hiss);
       },
       kMicrophoneQuiet},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    SheetPage t;
    t.openSheet();
    t.playGuideAndSing(kSung);
    t.runTo(2000);
    // No warning during two seconds of good singing, so the line found later comes from the fault.
    EXPECT_EQ(t.sheetText("cantar_aviso"), "");
    c.fault(t.harness.microphone());
    t.harness.advance(2500);
    EXPECT_EQ(t.sheetText("cantar_aviso"), c.line);
    EXPECT_FALSE(t.channels().empty()) << "the audio plays on";
    EXPECT_TRUE(t.panel->sheet().isOpen());
    t.harness.touchDown(std::string(kSheet) + "/bt_cantar_fechar");  // and it closes as ever
    EXPECT_FALSE(t.harness.find(kSheet));
  }
}

// Play, pause, resume, switch, scrub and back do with the sheet open what they do without it.
TEST_F(PracticeSheetTest, ThePlayersFlowsAreTheSameWithTheSheetOpen) {
  // The same steps and the same limits run twice; the sheet is the one difference between the
  // runs.
  for (bool sheetOpen : {false, true}) {
    SCOPED_TRACE(sheetOpen ? "open" : "closed");
    SheetPage t;
    if (sheetOpen) t.openSheet();
    t.tapItem(0);  // play
    t.sendWhole(t.audio(1));
    t.runTo(1500);
    EXPECT_TRUE(t.state.ref_playAudiosExe);
    t.tapItem(0);  // pause
    EXPECT_FALSE(t.state.ref_playAudiosExe);
    // Pausing gives up the sounding channel, so from here the position is read from the player;
    // resuming has to open a channel near that place.
    EXPECT_TRUE(t.channels().empty());
    const double pausedAt = t.panel->player().position();
    EXPECT_GE(pausedAt, 1500);
    t.harness.advance(500);
    t.tapItem(0);  // resume
    ASSERT_EQ(t.channels().size(), 1u);
    EXPECT_NEAR(t.channels()[0].positionMs, pausedAt, 50);
    t.tapItem(1);  // switch
    EXPECT_EQ(t.state.ref_exerciciosExeID, t.audio(2));
    t.sendWhole(t.audio(2));
    t.harness.advance(2000);  // the whole file has been gone through: its length is known
    ASSERT_EQ(t.channels().size(), 1u);
    // About 2000 ms after the switch the new audio is near 2000: it started at its beginning and
    // did not take over the place of the first.
    EXPECT_LT(t.channels()[0].positionMs, 2100);
    // scrub: the finger held at three quarters of the bar
    const rt::Rect bar = t.harness.get("audiosExe_player_mc/hitBar").boundsIn(nullptr);
    t.harness.touchDownAt(bar.x + bar.width * 0.75, bar.y + bar.height / 2);
    t.harness.advance(100);
    t.harness.touchUpAt(bar.x + bar.width * 0.75, bar.y + bar.height / 2);
    t.harness.advance(0);
    ASSERT_EQ(t.channels().size(), 1u);
    EXPECT_GT(t.panel->player().duration(), 2000);
    // Three quarters of the length, with 250 ms to spare for rounding on the bar and for what
    // plays around the release.
    EXPECT_NEAR(t.channels()[0].positionMs, 0.75 * t.panel->player().duration(), 250);
    EXPECT_EQ(t.panel->sheet().isOpen(), sheetOpen) << "a touch on the player keeps the sheet";
    t.panel->stopAndClose();  // back
    EXPECT_TRUE(t.channels().empty());
    EXPECT_FALSE(t.state.ref_playAudiosExe);
    EXPECT_FALSE(t.panel->sheet().isOpen());
  }
}

}  // namespace
}  // namespace tonvika::testing
