// browser/modules_page, browser/exercises_page, browser/page_slide: the library's pages.
// As a user goes through them: a pack opens its modules page, a module its exercises page with
// the module's video, and the back buttons return page by page. Answers come from the demo
// server's content.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "runtime/scroll/eased_drag.h"

#include "browser/page_player.h"

#include "tests/browser/browser_fixture.h"
#include "tests/browser/player_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_names.h"

namespace tonvika::testing {
namespace {

// Drives the pack, modules and exercises pages from touches to their visible results.
// LibraryPagesTest brings the screen to the pack list, ExercisesPageTest goes on to one pack's
// modules, and the parameterised classes vary names, screen sizes and release distances. A page's
// request waits on the fake server until the test answers or fails it, which lets the tests look
// at the loading state, late answers and retries. Positions tell which page is in view: 0 when it
// rests on the screen, the width plus 30 to either side when it is away.
inline constexpr const char* kModuleRequest = "exercicios=modulos";
inline constexpr const char* kExerciseRequest = "exercicios=exercicios";

// The demo server's answer for one key of its table (a pack's modules, a module's exercises).
std::string demoAnswer(const std::string& file, const std::string& key) {
  // The key must match the table's text exactly, accents included; at() throws when it is missing,
  // so a misspelt name stops the test instead of giving an empty answer.
  return nlohmann::json::parse(demoContent("dados/" + file)).at(key).dump();
}

// Starts each test on the pack list, at rest, with the packs and their pictures answered.
class LibraryPagesTest : public ListScreenFixture {
 protected:
  // The pack list is a parameter because it is answered during construction, before a derived
  // class could put in its own. RequestNames uses this to show a single pack with a chosen name.
  explicit LibraryPagesTest(const std::string& packs = demoContent("dados/packs.json"),
                            double width = 1080, double height = 1920)
      : ListScreenFixture(width, height) {
    build();
    answerList(kPackRequest, packs);
    harness.touchDown("listas_mc/menu_bt_exercicios_mc");
    // A page slide ends between 990 and 1090 ms, as the web view's arrival shows further down, so
    // 1100 ms leaves the page at rest. The same wait recurs after the other page changes.
    harness.advance(1100);
  }

  double W() const { return state.ref_screenResolutionX; }
  double x(const std::string& path) { return get(path).x(); }
  ModulesPage& modulesPage() { return screen().modulesPage(); }
  ExercisesPage& exercisesPage() { return screen().exercisesPage(); }

  // A tap as a finger makes it: down and up at the item's centre.
  void tapItem(rt::DisplayObject& item, double releaseBy = 0) {
    // The centre is read once, so releaseBy shifts only the lift-off, downwards when positive. No
    // move event and no time lie between press and release, and callers run the clock themselves.
    rt::Point centre = rt::centreOnStage(item);
    harness.touchDownAt(centre.x, centre.y);
    harness.touchUpAt(centre.x, centre.y + releaseBy);
  }
  // Leaves the modules request waiting, so the caller can answer it, fail it or go back first.
  void openPack(std::size_t index) {
    tapItem(*screen().packs().item(index));
    harness.advance(1100);
  }
  // The name selects the answer and the index selects the item touched. Nothing checks that they
  // belong together, so callers must pass a matching pair, such as "Pack Intermediário" with 1.
  void openPackWithModules(const std::string& pack, std::size_t index) {
    openPack(index);
    ASSERT_TRUE(harness.http().respondTo(kModuleRequest, 200, demoAnswer("modulos.json", pack)));
    harness.advance(0);
  }
  // Returns with the slide over and the exercises request still waiting.
  void openModule(std::size_t index) {
    tapItem(*modulesPage().modules().item(index));
    harness.advance(1100);
  }
  // The constructor has already caused requests, so back() has an element to return.
  std::string lastRequest() { return harness.http().requests().back().url; }
};

TEST_F(LibraryPagesTest, APackOpensItsModulesPageWithItsNameInCapitalsAccentsKept) {
  openPack(1);
  EXPECT_EQ(text("label_titulo_exerciciosCompradosModulos"), "PACK INTERMEDIÁRIO");
  // The value is percent-encoded byte by byte: the space becomes %20 and "á", two bytes in UTF-8,
  // becomes %C3%A1.
  EXPECT_EQ(lastRequest(), std::string(kServer) +
                               "mobile/listas/queries/request_list_exercicios_packs.php"
                               "?exercicios=modulos&pack=Pack%20Intermedi%C3%A1rio");
  EXPECT_EQ(text("label_exercicios_comprados_modulos_load_error"), "Carregando! Aguarde...");
  EXPECT_TRUE(get("exercicios_load_error_comprados_modulos_mc").visible());
  EXPECT_FALSE(get("exercicios_comprados_modulos_mc").visible());
  EXPECT_EQ(x("listas_exerciciosCompradosModulos"), 0);
  EXPECT_EQ(x("top_exerciciosCompradosModulos_mc"), 0);
  // The pack list, its top bar and the tab menu leave together to the left, to -(1080 + 30) =
  // -1110 on this screen.
  for (const char* away : {"listas_exerciciosComprados", "top_exerciciosComprados_mc",
                           "menu_botoes_mc", "mask_menu_botoes", "menu_bt_logo_informacoes_mc"})
    EXPECT_EQ(x(away), -(W() + 30)) << away;

  harness.http().respondTo(kModuleRequest, 200, demoAnswer("modulos.json", "Pack Intermediário"));
  harness.advance(0);
  ModuleList& modules = modulesPage().modules();
  ASSERT_EQ(modules.builtCount(), 3u);
  EXPECT_EQ(text("listas_exercicio_modulos_tit"), "Ressonância & Projeção");
  EXPECT_EQ(text("listas_exercicio_modulos_desc"), "Voz que chega longe sem esforço");
  // The second container starts where the first ends plus a gap of a 400th of the screen height,
  // 1920 / 400 = 4.8.
  EXPECT_DOUBLE_EQ(modules.item(1)->parent()->y(),
                   modules.item(0)->parent()->height() + 1920.0 / 400);
  EXPECT_FALSE(get("exercicios_load_error_comprados_modulos_mc").visible());
  ASSERT_NE(modules.scroller(), nullptr);
  EXPECT_EQ(state.ref_Drag_exercicios_compradosModulos, 1);
}

TEST_F(LibraryPagesTest, TheModulesListIsLaidOutUnderItsWideTitleAndScrollsDownToTheScreensFoot) {
  rt::DisplayObject& top = get("top_exerciciosCompradosModulos_mc");
  EXPECT_DOUBLE_EQ(top.height(), 85);
  // The gap is 0.2 % of the height, 3.84, and the sum 88.84 is cut to the whole pixel 88.
  EXPECT_EQ(get("listas_exerciciosCompradosModulos").y(), static_cast<int>(85 + 1920 * 0.2 / 100));
  auto& title = dynamic_cast<rt::TextField&>(get("label_titulo_exerciciosCompradosModulos"));
  EXPECT_EQ(title.text(), "CONTEÚDO");
  // The box leaves 50 at both sides of the 1080 wide screen: 1080 - 2 * 50 = 980.
  EXPECT_DOUBLE_EQ(title.boxWidth(), 980);
  EXPECT_DOUBLE_EQ(title.x(), 50);
  EXPECT_EQ(get("bt_top_exerciciosCompradosModulo_voltar_mc").x(), 0);
  openPackWithModules("Pack Iniciante", 0);
  rt::TouchScroller& scroller = *modulesPage().modules().scroller();
  rt::Rect visible = scroller.view()->clippedContentBounds();
  // The scroller's window begins at the foot of the top bar and takes all the rest, 1835 pixels.
  EXPECT_DOUBLE_EQ(visible.height, 1920 - 85);
}

TEST_F(LibraryPagesTest, AnEmptyPackSaysSoAndItsScrollerServesTheNextPack) {
  openPack(2);
  harness.http().respondTo(kModuleRequest, 200, "[]");
  harness.advance(0);
  EXPECT_EQ(text("label_exercicios_comprados_modulos_load_error"), "Nenhum Módulo Encontrado!");
  EXPECT_TRUE(get("exercicios_load_error_comprados_modulos_mc").visible());
  // The scroller is created even for an empty answer. Its pointer is kept to show below that the
  // next pack reuses the same object instead of getting a second one.
  rt::TouchScroller* scroller = modulesPage().modules().scroller();
  ASSERT_NE(scroller, nullptr);
  EXPECT_EQ(state.ref_Drag_exercicios_compradosModulos, 1);

  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  harness.advance(1100);
  openPackWithModules("Pack Iniciante", 0);
  EXPECT_EQ(modulesPage().modules().scroller(), scroller);
  EXPECT_EQ(modulesPage().modules().builtCount(), 3u);
  EXPECT_EQ(text("label_titulo_exerciciosCompradosModulos"), "PACK INICIANTE");
}

TEST_F(LibraryPagesTest, BackBringsThePackListAndTheTabMenuAndKeepsTheModules) {
  openPackWithModules("Pack Intermediário", 1);
  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  // Early in the slide both pages are under way: the modules have left 0 to the right, and the
  // packs are still left of it.
  harness.advance(20);
  EXPECT_GT(x("listas_exerciciosCompradosModulos"), 0);
  EXPECT_LT(x("listas_exerciciosComprados"), 0);
  harness.advance(1100);
  EXPECT_EQ(x("listas_exerciciosCompradosModulos"), W() + 30);
  EXPECT_EQ(x("top_exerciciosCompradosModulos_mc"), W() + 30);
  for (const char* back : {"listas_exerciciosComprados", "top_exerciciosComprados_mc",
                           "menu_botoes_mc", "mask_menu_botoes", "menu_bt_logo_informacoes_mc"})
    EXPECT_EQ(x(back), 0) << back;
  // Going back does not empty the modules list; it stays built although its page is out of view.
  EXPECT_EQ(modulesPage().modules().builtCount(), 3u);
  EXPECT_TRUE(state.bt_ListasExercicios);
}

TEST_F(LibraryPagesTest, AnotherPacksModulesStartAtTheTop) {
  nlohmann::json many = nlohmann::json::array();
  // Twenty modules make the list longer than the screen, so there is something to scroll.
  for (int i = 1; i <= 20; ++i) many.push_back({{"modulo", "Módulo " + std::to_string(i)}});
  openPack(0);
  harness.http().respondTo(kModuleRequest, 200, many.dump());
  harness.advance(0);
  dragAt(540, 1500, -600, 200);
  harness.advance(3000);
  // The precondition of the test: had the first list not moved, the position of 0 at the end would
  // prove nothing.
  ASSERT_GT(modulesPage().modules().scroller()->scrollPosition(), 0);
  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  harness.advance(1100);
  openPackWithModules("Pack Intermediário", 1);
  EXPECT_EQ(modulesPage().modules().scroller()->scrollPosition(), 0);
}

TEST_F(LibraryPagesTest, AModulesAnswerForAPackNoLongerInViewIsDropped) {
  openPack(0);
  // The two packs' requests share the text in kModuleRequest, so they are told apart by their ids.
  std::uint64_t first = harness.http().pending().back()->id;
  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  harness.advance(1100);
  openPack(1);
  std::uint64_t second = harness.http().pending().back()->id;
  // The server reports false because the first request is no longer waiting: going back, or
  // opening the other pack, gave it up. The list must stay empty and keep its loading text.
  EXPECT_FALSE(harness.http().respond(first, 200, demoAnswer("modulos.json", "Pack Iniciante")));
  harness.advance(0);
  EXPECT_EQ(modulesPage().modules().builtCount(), 0u);
  EXPECT_EQ(text("label_exercicios_comprados_modulos_load_error"), "Carregando! Aguarde...");
  harness.http().respond(second, 200, demoAnswer("modulos.json", "Pack Intermediário"));
  harness.advance(0);
  ASSERT_EQ(modulesPage().modules().builtCount(), 3u);
  EXPECT_EQ(modulesPage().modules().records()[0].modulo, "Ressonância & Projeção");

  // Left before its answer came: the answer is dropped too.
  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  harness.advance(1100);
  openPack(2);
  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  // No time passes between the touch and this answer, so the request is given up at the touch
  // itself and not at the end of the slide.
  EXPECT_FALSE(
      harness.http().respondTo(kModuleRequest, 200, demoAnswer("modulos.json", "Pack Avançado")));
}

TEST_F(LibraryPagesTest, AFailedModulesRequestSaysSoAndBackStillWorks) {
  openPack(0);
  harness.http().failTo(kModuleRequest);
  harness.advance(0);
  EXPECT_EQ(text("label_exercicios_comprados_modulos_load_error"),
            "Sem conexão com a Internet \nou Servidor em Manutenção!");
  // The failure must not lock the page: the back button has to bring the pack list in as usual.
  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  harness.advance(1100);
  EXPECT_EQ(x("listas_exerciciosComprados"), 0);
}

TEST_F(LibraryPagesTest, ATouchOnTheConnectionTextAsksForThePacksModulesAgain) {
  openPack(0);
  // A copy of the address, taken before the failure, to compare with the one asked for by the
  // touch.
  const std::string asked = lastRequest();
  harness.http().failTo(kModuleRequest);
  harness.advance(0);
  harness.touchDown("listas_mc/label_exercicios_comprados_modulos_load_error");
  EXPECT_EQ(text("label_exercicios_comprados_modulos_load_error"), "Carregando! Aguarde...");
  EXPECT_EQ(lastRequest(), asked);
  // The comparison above would also hold if nothing new had been asked. This answer settles it,
  // because the first request has already failed and only a second one can take it.
  ASSERT_TRUE(harness.http().respondTo(
      kModuleRequest, 200, demoAnswer("modulos.json", screen().packs().records()[0].pack)));
  harness.advance(0);
  EXPECT_EQ(modulesPage().modules().state(), ListState::Shown);
  // The list built by the second answer has to react to taps like one built at the first attempt.
  openModule(0);
  EXPECT_TRUE(exercisesPage().isOpen());
}

struct NameCase {
  const char* what;
  const char* name;
  const char* encoded;
};

// One name serves as the pack's and as the module's, so each case checks both queries.
class RequestNames : public LibraryPagesTest, public ::testing::WithParamInterface<NameCase> {
 protected:
  RequestNames()
      : LibraryPagesTest(
            nlohmann::json::array({{{"pack", GetParam().name}, {"nome_img", "p.jpg"}}}).dump()) {}
};

// The server receives exactly the record's text as the value: spaces, "&" and accents cannot
// cut the query or add a key to it.
TEST_P(RequestNames, ThePacksAndTheModulesNamesArriveWhole) {
  const NameCase& c = GetParam();
  openPack(0);
  EXPECT_EQ(lastRequest(),
            state.path_requests +
                "request_list_exercicios_packs.php?exercicios=modulos&pack=" + c.encoded);
  // The module gets the same awkward name in an otherwise bare record, without texts or a video,
  // which still has to open its page.
  harness.http().respondTo(kModuleRequest, 200,
                           nlohmann::json::array({{{"modulo", c.name}}}).dump());
  harness.advance(0);
  openModule(0);
  EXPECT_EQ(lastRequest(),
            state.path_requests +
                "request_list_exercicios_packs.php?exercicios=exercicios&modulo=" + c.encoded);
}

// The cases cover characters with a meaning in a query and bytes outside ASCII. "a=b#c", for
// example, must arrive as a%3Db%23c, or the "#" would end the query.
INSTANTIATE_TEST_SUITE_P(Names, RequestNames,
                         ::testing::Values(NameCase{"Spaces", "Pack Iniciante", "Pack%20Iniciante"},
                                           NameCase{"Ampersand", "Ressonância & Projeção",
                                                    "Resson%C3%A2ncia%20%26%20Proje%C3%A7%C3%A3o"},
                                           NameCase{"EqualsAndHash", "a=b#c", "a%3Db%23c"},
                                           NameCase{"Accents", "Interpretação",
                                                    "Interpreta%C3%A7%C3%A3o"}),
                         NamedByWhat());

// `count` exercise records "Exercício 1" ..., each with its own MP3.
std::string exerciseAnswer(int count) {
  // Numbers start at 1 while list positions start at 0, so item(3) plays "ex4.mp3".
  nlohmann::json list = nlohmann::json::array();
  for (int i = 1; i <= count; ++i)
    list.push_back({{"titulo", "Exercício " + std::to_string(i)},
                    {"descricao", "Escala"},
                    {"nome_arquivo", "ex" + std::to_string(i) + ".mp3"}});
  return list.dump();
}

// On the modules page of "Pack Intermediário", whose first module is "Ressonância & Projeção".
class ExercisesPageTest : public LibraryPagesTest {
 protected:
  explicit ExercisesPageTest(double width = 1080, double height = 1920)
      : LibraryPagesTest(demoContent("dados/packs.json"), width, height) {
    openPackWithModules("Pack Intermediário", 1);
  }
  // Answers once the page is at rest, so the exercises are built after the slide, with the web
  // view already shown.
  void openModuleWithExercises(std::size_t index, const std::string& answer) {
    openModule(index);
    ASSERT_TRUE(harness.http().respondTo(kExerciseRequest, 200, answer));
    harness.advance(0);
  }
  // Sends the press alone, on which the button acts, and lets no time pass; callers can look at
  // the first moment of leaving.
  void back() { harness.touchDown("listas_mc/bt_top_exerciciosExe_voltar_mc"); }
  // The object that a drag moves within the page: its y is 0 at the top of the list and negative
  // once scrolled.
  rt::DisplayObject& list() { return get("exerciciosExe_mc"); }
  // The page expected in the web view for a video id, built with the embed address from the same
  // settings as the screen's.
  std::string playerFor(const std::string& id) {
    return getHTML5Player(settings.path_youtubeEmbed, id);
  }
  // Compares exactly, as the viewport is expected at whole pixels.
  void expectViewport(double x, double y, double width, double height) {
    rt::Rect v = harness.webView().viewport();
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.width, width);
    EXPECT_EQ(v.height, height);
  }
  // The parts that make up the exercises page and slide as one; a new part of the page belongs
  // here so that its arrival and departure are checked.
  const std::vector<std::string> pageElements = {"mask_top_exerciciosExe", "top_exerciciosExe_mc",
                                                 "exerciciosExe_conteudo_mc",
                                                 "exercicios_player_mc", "listas_ExerciciosExe"};
};

TEST_F(ExercisesPageTest, AModuleOpensWithItsNameInCapitalsAboveAndUnchangedUnderTheVideo) {
  EXPECT_EQ(text("label_titulo_exerciciosExe"), "AUDIOS");
  // A bare tap instead of openModule, because the texts and the request are expected at once,
  // before the slide has run.
  tapItem(*modulesPage().modules().item(0));
  EXPECT_EQ(text("label_titulo_exerciciosExe"), "RESSONÂNCIA & PROJEÇÃO");
  // This path differs from the one above only in the capital E: the first is the title in the top
  // bar, this one the title under the video.
  EXPECT_EQ(text("label_titulo_ExerciciosExe"), "Ressonância & Projeção");
  EXPECT_EQ(text("label_descricao_ExerciciosExe"), "Voz que chega longe sem esforço");
  EXPECT_EQ(state.ref_videoID, "Pct2cB6hRs3");
  EXPECT_EQ(lastRequest(), state.path_requests +
                               "request_list_exercicios_packs.php?exercicios=exercicios"
                               "&modulo=Resson%C3%A2ncia%20%26%20Proje%C3%A7%C3%A3o");
  EXPECT_EQ(text("label_exerciciosExe_load_error"), "Carregando! Aguarde...");
  EXPECT_EQ(get("label_exerciciosExe_load_error").y(), 150);
  EXPECT_FALSE(list().visible());
  EXPECT_EQ(text("label_infos_exerciciosExe_load_error"), "Carregando! Aguarde...");

  harness.advance(990);  // the web view waits for the page to come to rest
  // At 990 ms the page is still moving and the web view must be absent; 100 ms later it has come.
  // A longer first step would miss the state in between.
  EXPECT_FALSE(harness.webView().attached());
  EXPECT_GT(x("listas_ExerciciosExe"), 0);
  harness.advance(100);
  ASSERT_TRUE(harness.webView().attached());
  const double W = this->W();
  // The video takes the full width at 16:9: 1080 * 9 / 16 = 607.5, given as 608 whole pixels.
  expectViewport(0, exercisesPage().conteudoExerciciosExeY(), W, 608);
  EXPECT_EQ(harness.webView().html(), playerFor("Pct2cB6hRs3"));
  for (const std::string& e : pageElements) EXPECT_EQ(x(e), 0) << e;
  EXPECT_EQ(x("listas_exerciciosCompradosModulos"), -(W + 30));
  EXPECT_EQ(x("top_exerciciosCompradosModulos_mc"), -(W + 30));
}

// The idle player, drawn: its empty bar stands out from the page behind it.
TEST_F(ExercisesPageTest, TheProgressTrackStandsOutFromThePage) {
  openModuleWithExercises(0, demoAnswer("exercicios.json", "Ressonância & Projeção"));
  harness.advance(1100);
  const rt::Rect track = get("exercicios_player_mc/progressTrack").boundsIn(nullptr);
  Screenshot shot(harness);
  // Samples 12 pixels above the middle of the bar. The exact colour is checked first, so that the
  // contrast is measured against the page and not against some neighbouring part.
  const std::uint32_t pageColour = shot.at(track.x + track.width / 2, track.y - 12);
  EXPECT_EQ(pageColour, 0x3C5571u);
  EXPECT_GE(contrast(shot.at(track.x + track.width / 2, track.y + track.height / 2), pageColour),
            3);
}

TEST_F(ExercisesPageTest, WhileTheModulesVideoHasTheFocusTheDeviceDoesNotTurnTheScreen) {
  openModule(0);
  harness.webView().setFocus(true);
  EXPECT_FALSE(harness.device().autoRotate());
  harness.webView().setFocus(false);
  EXPECT_TRUE(harness.device().autoRotate());
  // The focus is left on when the page closes, so leaving alone has to restore the turning,
  // without a message from the web view that the focus was lost.
  harness.webView().setFocus(true);
  back();
  harness.advance(0);
  EXPECT_TRUE(harness.device().autoRotate());  // leaving gives the turning back
}

TEST_F(ExercisesPageTest, TheExercisesAreBuiltUnderThePlayer) {
  openModuleWithExercises(0, demoAnswer("exercicios.json", "Ressonância & Projeção"));
  ExerciseList& exercises = exercisesPage().exercises();
  ASSERT_EQ(exercises.builtCount(), 2u);
  EXPECT_TRUE(list().visible());
  EXPECT_FALSE(get("exerciciosExe_load_error_mc").visible());
  EXPECT_EQ(text("listas_exerciciosExe_tit"), "Arpejo em \"i\"");
  EXPECT_EQ(text("listas_exerciciosExe_desc"), "Voz na máscara");
  // The same gap as in the modules list, 1920 / 400 = 4.8, below the first exercise.
  EXPECT_DOUBLE_EQ(exercises.item(1)->parent()->y(),
                   exercises.item(0)->parent()->height() + 1920.0 / 400);
  EXPECT_EQ(exercises.item(0)->currentFrame(), 1);
  EXPECT_NE(exercisesPage().drag(), nullptr);
  EXPECT_EQ(state.ref_Drag_exerciciosExe, 1);
}

// Play, pause, resume, switch and back with the practice sheet open over the page's foot, as
// with it closed; the back button also lets the microphone go.
TEST_F(ExercisesPageTest, ThePlayersFlowsAreTheSameWithThePracticeSheetOpen) {
  const std::string mp3 = fileBytes(TONVIKA_TEST_FIXTURES "/audio/two_tones.mp3");
  // Both rounds run on one screen, so the second also shows that the first left nothing behind:
  // ex1.mp3 has to be requested again before its answer is taken.
  for (bool sheetOpen : {false, true}) {
    SCOPED_TRACE(sheetOpen ? "open" : "closed");
    openModuleWithExercises(0, exerciseAnswer(4));
    harness.advance(1100);
    if (sheetOpen) harness.touchDown("listas_mc/exerciciosExe_player_mc/bt_cantar_mc");
    EXPECT_EQ(harness.microphone().status() == rt::AudioInput::Status::Open, sheetOpen);
    EXPECT_EQ(harness.find("listas_mc/cantar_exerciciosExe_mc") != nullptr, sheetOpen);
    ExerciseList& exercises = exercisesPage().exercises();
    const std::string a = net::exerciseAudioUrl(state, "ex1.mp3");
    const std::string b = net::exerciseAudioUrl(state, "ex2.mp3");
    tapItem(*exercises.item(0));  // play
    ASSERT_TRUE(harness.http().respondTo("ex1.mp3", 200, mp3));
    // Plays for about a second. After the resume the position must be above 800, which leaves room
    // for the start, while a restart would be near 0.
    harness.advance(1000);
    EXPECT_TRUE(state.ref_playExerciciosExe);
    EXPECT_EQ(state.ref_exerciciosExeID, a);
    tapItem(*exercises.item(0));  // pause
    harness.advance(0);
    EXPECT_FALSE(state.ref_playExerciciosExe);
    EXPECT_TRUE(harness.runtime().audio().sounding().channels.empty());
    tapItem(*exercises.item(0));  // resume
    harness.advance(0);
    ASSERT_EQ(harness.runtime().audio().sounding().channels.size(), 1u);
    EXPECT_GT(harness.runtime().audio().sounding().channels[0].positionMs, 800);
    // The second audio is not answered: the address and the frames must change at the tap, before
    // its file has arrived.
    tapItem(*exercises.item(1));  // switch
    harness.advance(0);
    EXPECT_EQ(state.ref_exerciciosExeID, b);
    EXPECT_EQ(exercises.item(0)->currentFrame(), 1);
    EXPECT_EQ(exercises.item(1)->currentFrame(), 2);
    back();
    harness.advance(1100);
    EXPECT_FALSE(state.ref_playExerciciosExe);
    EXPECT_EQ(state.ref_exerciciosExeID, "");
    // Checked in both rounds. With the sheet closed the microphone was not open to begin with;
    // with it open, leaving the page has to release it and remove the sheet.
    EXPECT_NE(harness.microphone().status(), rt::AudioInput::Status::Open);
    EXPECT_FALSE(harness.find("listas_mc/cantar_exerciciosExe_mc"));
  }
}

TEST_F(ExercisesPageTest, AnEmptyModuleSaysSoAndTheListCanStillBeDraggedLater) {
  // The fixture starts inside another pack, so the test first goes back and then opens the one
  // that has a module without exercises.
  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  harness.advance(1100);
  openPackWithModules("Pack Avançado", 2);
  openModuleWithExercises(2, demoAnswer("exercicios.json", "Interpretação"));
  EXPECT_EQ(text("label_titulo_exerciciosExe"), "INTERPRETAÇÃO");
  EXPECT_EQ(text("label_exerciciosExe_load_error"), "Nenhum Exercicio Encontrado!");
  EXPECT_TRUE(get("exerciciosExe_load_error_mc").visible());
  // An empty answer still sets up the drag. The pointer is kept to show that a later, longer list
  // goes on using the same object.
  const rt::EasedDrag* drag = exercisesPage().drag();
  ASSERT_NE(drag, nullptr);
  EXPECT_TRUE(harness.webView().attached());  // the video shows all the same

  back();
  harness.advance(1100);
  openModuleWithExercises(0, exerciseAnswer(20));
  EXPECT_EQ(exercisesPage().drag(), drag);  // set up once per face
}

TEST_F(ExercisesPageTest, AFailedExercisesRequestSaysSoWhileTheVideoTextsAndPlayerShow) {
  openModule(0);
  // Only the list depends on this request. The video id and the texts came with the module's
  // record, so they show in spite of the failure.
  harness.http().failTo(kExerciseRequest);
  harness.advance(0);
  EXPECT_EQ(text("label_exerciciosExe_load_error"),
            "Sem conexão com a Internet \nou Servidor em Manutenção!");
  EXPECT_TRUE(harness.webView().attached());
  EXPECT_TRUE(get("info_exerciciosExe_tit_desc_mc").shownOnStage());
  EXPECT_TRUE(get("exercicios_player_mc").shownOnStage());
  EXPECT_EQ(exercisesPage().drag(), nullptr);  // no answer, no drag yet
}

TEST_F(ExercisesPageTest, ATouchOnTheConnectionTextAsksForTheModulesExercisesAgain) {
  openModule(0);
  const std::string asked = lastRequest();
  harness.http().failTo(kExerciseRequest);
  harness.advance(0);
  harness.touchDown("listas_mc/label_exerciciosExe_load_error");
  EXPECT_EQ(text("label_exerciciosExe_load_error"), "Carregando! Aguarde...");
  EXPECT_EQ(lastRequest(), asked);
  // Takes the second request, as the first has failed; without a new one this would stop the test,
  // even though the addresses match.
  ASSERT_TRUE(harness.http().respondTo(kExerciseRequest, 200, exerciseAnswer(3)));
  harness.advance(0);
  EXPECT_EQ(exercisesPage().exercises().builtCount(), 3u);
  EXPECT_FALSE(get("exerciciosExe_load_error_mc").visible());
  // The drag, absent after a failure, is set up by the first answer that arrives.
  EXPECT_NE(exercisesPage().drag(), nullptr);
}

TEST_F(ExercisesPageTest, AnExercisesAnswerForAModuleNoLongerInViewIsDropped) {
  openModule(0);
  std::uint64_t first = harness.http().pending().back()->id;
  back();
  harness.advance(1100);
  openModule(1);
  // Refused by id, since the answer belongs to the module that was left. The request still waiting
  // for the second module is answered further down.
  EXPECT_FALSE(
      harness.http().respond(first, 200, demoAnswer("exercicios.json", "Ressonância & Projeção")));
  harness.advance(0);
  EXPECT_EQ(exercisesPage().exercises().builtCount(), 0u);
  harness.http().respondTo(kExerciseRequest, 200, demoAnswer("exercicios.json", "Extensão Vocal"));
  harness.advance(0);
  ASSERT_EQ(exercisesPage().exercises().builtCount(), 2u);
  EXPECT_EQ(exercisesPage().exercises().records()[0].titulo, "Arpejo maior");
}

TEST_F(ExercisesPageTest, LeavingPutsTheVideosPictureWhereItWasAndCleansUpAtTheSlidesEnd) {
  openModuleWithExercises(0, demoAnswer("exercicios.json", "Ressonância & Projeção"));
  back();
  // The web view goes at the touch, before any time has passed, and a picture of it, as wide as
  // the screen and 608 high, takes its place at the same y.
  EXPECT_FALSE(harness.webView().attached());
  rt::Bitmap& snapshot = dynamic_cast<rt::Bitmap&>(get("targetBitmap"));
  ASSERT_TRUE(snapshot.picture());
  EXPECT_EQ(snapshot.picture()->width, W());
  EXPECT_EQ(snapshot.picture()->height, 608);
  EXPECT_EQ(snapshot.boundsIn(nullptr).y, harness.webView().viewport().y);
  harness.advance(500);
  EXPECT_GT(x("exerciciosExe_conteudo_mc"), 0);  // the picture leaves with the page
  EXPECT_GT(x("listas_exerciciosCompradosModulos"), -(W() + 30));
  // Counted in mid-slide, so the one extra load found afterwards must come at the end of the slide
  // and not at the touch.
  int loads = harness.webView().loadCount();
  harness.advance(600);
  for (const std::string& e : pageElements) EXPECT_EQ(x(e), W() + 30) << e;
  EXPECT_EQ(x("listas_exerciciosCompradosModulos"), 0);
  EXPECT_EQ(x("top_exerciciosCompradosModulos_mc"), 0);
  EXPECT_EQ(harness.find("listas_mc/targetBitmap"), nullptr);  // freed
  EXPECT_EQ(harness.webView().loadCount(), loads + 1);         // a fresh, blank web view
  EXPECT_EQ(harness.webView().html(), "");
  EXPECT_FALSE(harness.webView().attached());
}

TEST_F(ExercisesPageTest, BackBeforeTheVideoShowsGoesBackAtOnceAndNoWebViewComes) {
  tapItem(*modulesPage().modules().item(0));
  // Well before the end of the slide, so the web view has not been attached yet.
  harness.advance(400);
  back();
  harness.advance(20);
  EXPECT_GT(x("listas_ExerciciosExe"), 0);  // from where the page had got to, not from 0
  EXPECT_LT(x("listas_ExerciciosExe"), W());
  harness.advance(2000);
  // The count shows more than the attached state does: a web view that came for a moment and went
  // again would also fail the test.
  EXPECT_EQ(harness.webView().attachCount(), 0);
  EXPECT_FALSE(harness.webView().attached());
  EXPECT_EQ(x("listas_ExerciciosExe"), W() + 30);
  EXPECT_EQ(x("listas_exerciciosCompradosModulos"), 0);
  EXPECT_FALSE(exercisesPage().isOpen());
}

TEST_F(ExercisesPageTest, TheCleanUpOfTheVideoPageLeavesTheModulesWebViewAlone) {
  // The exercises page opened within two seconds of leaving the video page: the video page's
  // clean-up must not take the module's web view.
  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  harness.advance(1100);
  harness.touchDown("listas_mc/menu_bt_videos_mc");
  // Only the tab of the videos is touched before this; its list must be answered before an item of
  // it can be tapped.
  answerList(kVideoRequest, demoContent("dados/videos.json"));
  harness.advance(1100);
  tapItem(*screen().videos().item(0));
  harness.advance(1100);
  ASSERT_TRUE(harness.webView().attached());
  harness.touchDown("listas_mc/bt_top_infos_voltar_mc");
  harness.advance(1000);
  harness.touchDown("listas_mc/menu_bt_exercicios_mc");
  harness.advance(50);
  openPack(1);  // the packs are still there; modules come again
  harness.http().respondTo(kModuleRequest, 200, demoAnswer("modulos.json", "Pack Intermediário"));
  harness.advance(0);
  tapItem(*modulesPage().modules().item(0));
  harness.advance(1100);
  ASSERT_TRUE(harness.webView().attached());
  // Gives delayed work more time to run, then checks that the web view is still there with the
  // module's own video.
  harness.advance(2000);
  EXPECT_TRUE(harness.webView().attached());
  EXPECT_EQ(harness.webView().html(), playerFor("Pct2cB6hRs3"));
}

TEST_F(ExercisesPageTest, AShortListCannotBeDragged) {
  openModuleWithExercises(0, exerciseAnswer(2));
  // Two exercises fit into the visible part, so the lowest position equals the highest, 0, and a
  // drag either way leaves the list where it was.
  harness.drag("listas_mc/exerciciosExe_mc", 0, -300, 300);
  EXPECT_EQ(list().y(), 0);
  EXPECT_EQ(exercisesPage().drag()->lowestY(), 0);
  harness.drag("listas_mc/exerciciosExe_mc", 0, 300, 300);
  harness.advance(1000);
  EXPECT_EQ(list().y(), 0);
}

TEST_F(ExercisesPageTest, ALongListFollowsTheFingerAndStopsAtItsEndsThenRests) {
  openModuleWithExercises(0, exerciseAnswer(20));
  const double H = 1920;
  // The visible part runs from the list's top, with its gap of 1920 / 400 = 4.8, to the foot of
  // the screen.
  double visible = H - (exercisesPage().listasExercicioExeY() + H / 400);
  EXPECT_DOUBLE_EQ(exercisesPage().drag()->visibleHeight(), visible);
  rt::Point start = rt::centreOnStage(*exercisesPage().exercises().item(1));
  harness.touchDownAt(start.x, start.y);
  harness.advance(100);
  EXPECT_EQ(list().y(), 0);  // a press alone does not move it
  harness.touchMoveTo(start.x, start.y - 100);
  harness.advance(1000.0 / 60);
  // The list follows with easing: a move of 100 pixels shows about 33.3 after one refresh and
  // reaches the finger within the next half second.
  EXPECT_NEAR(list().y(), -100.0 / 3, 0.5);  // a third of the way at the first refresh
  harness.advance(500);
  EXPECT_NEAR(list().y(), -100, 0.5);
  harness.touchUpAt(start.x, start.y - 100);
  harness.advance(500);
  EXPECT_FALSE(exercisesPage().drag()->moving());
  // Once the list is at rest it must stop asking for refreshes; a drag that kept asking would
  // redraw an unchanged page.
  EXPECT_FALSE(harness.runtime().scheduler().wantsRefresh());  // a still page costs nothing

  dragAt(start.x, start.y, -5000, 300);
  harness.advance(1500);
  // A drag of 5000 goes far past the end, yet the list stops with its foot on the foot of the
  // visible part: the visible height minus its own, a negative y.
  EXPECT_DOUBLE_EQ(list().y(), visible - list().height());
  dragAt(start.x, H - 100, 5000, 300);  // from an item near the foot
  harness.advance(1500);
  EXPECT_EQ(list().y(), 0);
}

TEST_F(ExercisesPageTest, AnotherModulesListStartsAtItsTop) {
  openModuleWithExercises(0, exerciseAnswer(20));
  rt::Point start = rt::centreOnStage(*exercisesPage().exercises().item(1));
  dragAt(start.x, start.y, -400, 300);
  harness.advance(1500);
  // Makes sure the first list was really moved; otherwise the 0 for the second module would show
  // nothing.
  ASSERT_LT(list().y(), 0);
  back();
  harness.advance(1100);
  openModuleWithExercises(1, exerciseAnswer(20));
  harness.advance(1500);
  EXPECT_EQ(list().y(), 0);
}

struct PageScreenCase {
  const char* what;
  double width, height;
};

// Builds the whole screen at the size of the case, from the constructor on, since the parts are
// placed when the screen is built.
class ExercisesPageOnScreens : public ExercisesPageTest,
                               public ::testing::WithParamInterface<PageScreenCase> {
 protected:
  ExercisesPageOnScreens() : ExercisesPageTest(GetParam().width, GetParam().height) {}
};

// Each part lies under the one above it after its gap; the mask reaches down to the list.
TEST_P(ExercisesPageOnScreens, ThePartsFollowOneAnotherDownThePage) {
  const double W = GetParam().width, H = GetParam().height;
  openModuleWithExercises(0, demoAnswer("exercicios.json", "Ressonância & Projeção"));
  rt::DisplayObject& top = get("top_exerciciosExe_mc");
  EXPECT_DOUBLE_EQ(top.width(), W);
  // The gap, 0.4 % of the height or 7.68 at 1920, is added before the cast, so the sum is cut to a
  // whole pixel and not the gap alone.
  double conteudoY = static_cast<int>(top.height() + H * 0.4 / 100);
  EXPECT_EQ(get("exerciciosExe_conteudo_mc").y(), conteudoY);
  EXPECT_DOUBLE_EQ(get("infos_exerciciosExe_load_error_mc").width(), W);
  rt::DisplayObject& titleBlock = get("info_exerciciosExe_tit_desc_mc");
  EXPECT_EQ(titleBlock.y(), static_cast<int>(calculaHeigh(W) + H * 0.4 / 100));
  rt::DisplayObject& player = get("exercicios_player_mc");
  // The title block's y does not include the top bar, so the bar's height is added to give the
  // player's place on the page.
  EXPECT_EQ(player.y(),
            static_cast<int>(titleBlock.y() + titleBlock.height() + top.height() + H * 0.4 / 100));
  // Two gaps of 0.2 % follow the player. The first is cut to a whole pixel together with the sum,
  // the second is added uncut, so the list may start at a fraction of a pixel.
  double listasY = static_cast<int>(player.y() + player.height() + H * 0.2 / 100);
  EXPECT_DOUBLE_EQ(get("listas_ExerciciosExe").y(), listasY + H * 0.2 / 100);
  rt::Rect mask = get("mask_top_exerciciosExe").boundsIn(nullptr);
  EXPECT_EQ(mask.y, 0);
  // The mask starts at the screen's top and has to end exactly where the list begins, or scrolled
  // items would show above it or be cut too low. The tolerance absorbs rounding from scaling.
  EXPECT_NEAR(mask.y + mask.height, listasY + H * 0.2 / 100, 1e-6);
  EXPECT_DOUBLE_EQ(mask.width, W);
  const rt::DisplayObject* firstItem = exercisesPage().exercises().item(0)->parent();
  // The cast gives both pointers one type; without it the braced list would mix const and
  // non-const pointers and its type could not be deduced.
  for (const rt::DisplayObject* across :
       {static_cast<const rt::DisplayObject*>(&player), firstItem}) {
    rt::Rect r = across->boundsIn(nullptr);  // drawn for 1080, fitted to the width exactly
    EXPECT_NEAR(r.x, 0, 1e-9);
    EXPECT_NEAR(r.width, W, 1e-9);
  }
  expectViewport(0, conteudoY, W, calculaHeigh(W));
}

// Two sizes are 9:16 and the tablet is 3:4, so parts sized by the width and gaps sized by the
// height are also checked in another proportion.
INSTANTIATE_TEST_SUITE_P(Screens, ExercisesPageOnScreens,
                         ::testing::Values(PageScreenCase{"Phone1080x1920", 1080, 1920},
                                           PageScreenCase{"Tablet1200x1600", 1200, 1600},
                                           PageScreenCase{"Phone720x1280", 720, 1280}),
                         NamedByWhat());

enum class LibraryList { Modules, Exercises };

// For a module, opens means that its page opens; for an exercise, that its audio starts.
struct BoundaryCase {
  const char* what;
  LibraryList list;
  double releaseBy;  // from the press, in screen pixels
  bool opens;
};

class TapBoundaries : public ExercisesPageTest,
                      public ::testing::WithParamInterface<BoundaryCase> {};

// The finger lifts off in one step. On the exercises a release within 15 pixels is a tap and one
// pixel more is not. On the modules, whose touch scroller holds still for as far as the tap test
// allows, a release within 20 pixels is a tap and one beyond ends a scroll.
TEST_P(TapBoundaries, AReleaseNearThePressIsATapAndAFartherOneIsNot) {
  const BoundaryCase& c = GetParam();
  if (c.list == LibraryList::Modules) {
    // The exercises page reports itself open as soon as the tap is accepted, so no time has to
    // pass before the check.
    tapItem(*modulesPage().modules().item(1), c.releaseBy);
    EXPECT_EQ(exercisesPage().isOpen(), c.opens);
    return;
  }
  openModuleWithExercises(0, exerciseAnswer(8));
  // Position 3 holds the fourth record, hence "ex4.mp3". When the release is no tap, the address
  // must differ from it and the play flag must stay off.
  tapItem(*exercisesPage().exercises().item(3), c.releaseBy);
  EXPECT_EQ(state.ref_exerciciosExeID == state.path_exerciciosExe + "ex4.mp3", c.opens);
  EXPECT_EQ(state.ref_playExerciciosExe, c.opens);
}

// Both limits are tried on either side and in both directions: 20 against 21 for the modules, 15
// against 16 for the exercises. A change to a tap distance has to be matched here.
INSTANTIATE_TEST_SUITE_P(
    Lists, TapBoundaries,
    ::testing::Values(BoundaryCase{"ModuleSevenBelow", LibraryList::Modules, 7, true},
                      BoundaryCase{"ModuleEightBelow", LibraryList::Modules, 8, true},
                      BoundaryCase{"ModuleTwentyBelow", LibraryList::Modules, 20, true},
                      BoundaryCase{"ModuleTwentyAbove", LibraryList::Modules, -20, true},
                      BoundaryCase{"ModuleTwentyOneBelow", LibraryList::Modules, 21, false},
                      BoundaryCase{"ModuleTwentyOneAbove", LibraryList::Modules, -21, false},
                      BoundaryCase{"ExerciseFifteenBelow", LibraryList::Exercises, 15, true},
                      BoundaryCase{"ExerciseSixteenBelow", LibraryList::Exercises, 16, false},
                      BoundaryCase{"ExerciseFifteenAbove", LibraryList::Exercises, -15, true},
                      BoundaryCase{"ExerciseSixteenAbove", LibraryList::Exercises, -16, false}),
    NamedByWhat());

}  // namespace
}  // namespace tonvika::testing
