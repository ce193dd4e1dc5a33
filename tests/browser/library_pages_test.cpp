// The library's pages as a user goes through them: a pack opens its modules page, a module its
// exercises page with the module's video, and the back buttons return page by page. Answers
// come from the demo server's content.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/browser/browser_fixture.h"
#include "tests/test_names.h"

namespace tonvika::testing {
namespace {

inline constexpr const char* kModuleRequest = "exercicios=modulos";
inline constexpr const char* kExerciseRequest = "exercicios=exercicios";

// The demo server's answer for one key of its table (a pack's modules, a module's exercises).
std::string demoAnswer(const std::string& file, const std::string& key) {
  return nlohmann::json::parse(demoContent("dados/" + file)).at(key).dump();
}

class LibraryPagesTest : public ListScreenFixture {
 protected:
  explicit LibraryPagesTest(const std::string& packs = demoContent("dados/packs.json"), double width = 1080,
                            double height = 1920)
      : ListScreenFixture(width, height) {
    build();
    answerList(kPackRequest, packs);
    harness.touchDown("listas_mc/menu_bt_exercicios_mc");
    harness.advance(1100);
  }

  double W() const { return state.ref_screenResolutionX; }
  double x(const std::string& path) { return get(path).x(); }
  ModulesPage& modulesPage() { return screen().modulesPage(); }
  ExercisesPage& exercisesPage() { return screen().exercisesPage(); }

  // A tap as a finger makes it: down and up at the item's centre.
  void tapItem(rt::DisplayObject& item, double releaseBy = 0) {
    rt::Point centre = rt::centreOnStage(item);
    harness.touchDownAt(centre.x, centre.y);
    harness.touchUpAt(centre.x, centre.y + releaseBy);
  }
  void openPack(std::size_t index) {
    tapItem(*screen().packs().item(index));
    harness.advance(1100);
  }
  void openPackWithModules(const std::string& pack, std::size_t index) {
    openPack(index);
    ASSERT_TRUE(harness.http().respondTo(kModuleRequest, 200, demoAnswer("modulos.json", pack)));
    harness.advance(0);
  }
  void openModule(std::size_t index) {
    tapItem(*modulesPage().modules().item(index));
    harness.advance(1100);
  }
  std::string lastRequest() { return harness.http().requests().back().url; }
};

TEST_F(LibraryPagesTest, APackOpensItsModulesPageWithItsNameInCapitalsAccentsKept) {
  openPack(1);
  EXPECT_EQ(text("label_titulo_exerciciosCompradosModulos"), "PACK INTERMEDIÁRIO");
  EXPECT_EQ(lastRequest(),
            std::string(kServer) +
                "mobile/listas/queries/request_list_exercicios_packs.php?exercicios=modulos&pack=Pack%20Intermedi%C3%A1rio");
  EXPECT_EQ(text("label_exercicios_comprados_modulos_load_error"), "Carregando! Aguarde...");
  EXPECT_TRUE(get("exercicios_load_error_comprados_modulos_mc").visible());
  EXPECT_FALSE(get("exercicios_comprados_modulos_mc").visible());
  EXPECT_EQ(x("listas_exerciciosCompradosModulos"), 0);
  EXPECT_EQ(x("top_exerciciosCompradosModulos_mc"), 0);
  for (const char* away : {"listas_exerciciosComprados", "top_exerciciosComprados_mc", "menu_botoes_mc",
                           "mask_menu_botoes", "menu_bt_logo_informacoes_mc"})
    EXPECT_EQ(x(away), -(W() + 30)) << away;

  harness.http().respondTo(kModuleRequest, 200, demoAnswer("modulos.json", "Pack Intermediário"));
  harness.advance(0);
  ModuleList& modules = modulesPage().modules();
  ASSERT_EQ(modules.builtItems(), 3u);
  EXPECT_EQ(text("listas_exercicio_modulos_tit"), "Ressonância & Projeção");
  EXPECT_EQ(text("listas_exercicio_modulos_desc"), "Voz que chega longe sem esforço");
  EXPECT_DOUBLE_EQ(modules.item(1)->parent()->y(), modules.item(0)->parent()->height() + 1920.0 / 400);
  EXPECT_FALSE(get("exercicios_load_error_comprados_modulos_mc").visible());
  ASSERT_NE(modules.scroller(), nullptr);
  EXPECT_EQ(state.ref_Drag_exercicios_compradosModulos, 1);
}

TEST_F(LibraryPagesTest, TheModulesListIsLaidOutUnderItsWideTitleAndScrollsDownToTheScreensFoot) {
  rt::DisplayObject& top = get("top_exerciciosCompradosModulos_mc");
  EXPECT_DOUBLE_EQ(top.height(), 85);
  EXPECT_EQ(get("listas_exerciciosCompradosModulos").y(), static_cast<int>(85 + 1920 * 0.2 / 100));
  auto& title = dynamic_cast<rt::TextField&>(get("label_titulo_exerciciosCompradosModulos"));
  EXPECT_EQ(title.text(), "CONTEÚDO");
  EXPECT_DOUBLE_EQ(title.boxWidth(), 980);
  EXPECT_DOUBLE_EQ(title.x(), 50);
  EXPECT_EQ(get("bt_top_exerciciosCompradosModulo_voltar_mc").x(), 0);
  openPackWithModules("Pack Iniciante", 0);
  rt::TouchScroller& scroller = *modulesPage().modules().scroller();
  rt::Rect visible = scroller.view()->clippedContentBounds();
  EXPECT_DOUBLE_EQ(visible.height, 1920 - 85);
}

TEST_F(LibraryPagesTest, AnEmptyPackSaysSoAndItsScrollerServesTheNextPack) {
  openPack(2);
  harness.http().respondTo(kModuleRequest, 200, "[]");
  harness.advance(0);
  EXPECT_EQ(text("label_exercicios_comprados_modulos_load_error"), "Nenhum Módulo Encontrado!");
  EXPECT_TRUE(get("exercicios_load_error_comprados_modulos_mc").visible());
  rt::TouchScroller* scroller = modulesPage().modules().scroller();
  ASSERT_NE(scroller, nullptr);
  EXPECT_EQ(state.ref_Drag_exercicios_compradosModulos, 1);

  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  harness.advance(1100);
  openPackWithModules("Pack Iniciante", 0);
  EXPECT_EQ(modulesPage().modules().scroller(), scroller);
  EXPECT_EQ(modulesPage().modules().builtItems(), 3u);
  EXPECT_EQ(text("label_titulo_exerciciosCompradosModulos"), "PACK INICIANTE");
}

TEST_F(LibraryPagesTest, BackBringsThePackListAndTheTabMenuAndKeepsTheModules) {
  openPackWithModules("Pack Intermediário", 1);
  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  harness.advance(20);
  EXPECT_GT(x("listas_exerciciosCompradosModulos"), 0);
  EXPECT_LT(x("listas_exerciciosComprados"), 0);
  harness.advance(1100);
  EXPECT_EQ(x("listas_exerciciosCompradosModulos"), W() + 30);
  EXPECT_EQ(x("top_exerciciosCompradosModulos_mc"), W() + 30);
  for (const char* back : {"listas_exerciciosComprados", "top_exerciciosComprados_mc", "menu_botoes_mc",
                           "mask_menu_botoes", "menu_bt_logo_informacoes_mc"})
    EXPECT_EQ(x(back), 0) << back;
  EXPECT_EQ(modulesPage().modules().builtItems(), 3u);
  EXPECT_TRUE(state.bt_ListasExercicios);
}

TEST_F(LibraryPagesTest, AModulesAnswerForAPackNoLongerInViewIsDropped) {
  openPack(0);
  std::uint64_t first = harness.http().pending().back()->id;
  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  harness.advance(1100);
  openPack(1);
  std::uint64_t second = harness.http().pending().back()->id;
  EXPECT_FALSE(harness.http().respond(first, 200, demoAnswer("modulos.json", "Pack Iniciante")));
  harness.advance(0);
  EXPECT_EQ(modulesPage().modules().builtItems(), 0u);
  EXPECT_EQ(text("label_exercicios_comprados_modulos_load_error"), "Carregando! Aguarde...");
  harness.http().respond(second, 200, demoAnswer("modulos.json", "Pack Intermediário"));
  harness.advance(0);
  ASSERT_EQ(modulesPage().modules().builtItems(), 3u);
  EXPECT_EQ(modulesPage().modules().records()[0].modulo, "Ressonância & Projeção");

  // Left before its answer came: the answer is dropped too.
  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  harness.advance(1100);
  openPack(2);
  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  EXPECT_FALSE(harness.http().respondTo(kModuleRequest, 200, demoAnswer("modulos.json", "Pack Avançado")));
}

TEST_F(LibraryPagesTest, AFailedModulesRequestSaysSoAndBackStillWorks) {
  openPack(0);
  harness.http().failTo(kModuleRequest);
  harness.advance(0);
  EXPECT_EQ(text("label_exercicios_comprados_modulos_load_error"),
            "Sem conexão com a Internet \nou Servidor em Manutenção!");
  harness.touchDown("listas_mc/bt_top_exerciciosCompradosModulo_voltar_mc");
  harness.advance(1100);
  EXPECT_EQ(x("listas_exerciciosComprados"), 0);
}

struct NameCase {
  const char* what;
  const char* name;
  const char* encoded;
};

class RequestNames : public LibraryPagesTest, public ::testing::WithParamInterface<NameCase> {
 protected:
  RequestNames() : LibraryPagesTest(nlohmann::json::array({{{"pack", GetParam().name}, {"nome_img", "p.jpg"}}}).dump()) {}
};

// The server receives exactly the record's text as the value: spaces, "&" and accents cannot
// cut the query or add a key to it.
TEST_P(RequestNames, ThePacksAndTheModulesNamesArriveWhole) {
  const NameCase& c = GetParam();
  openPack(0);
  EXPECT_EQ(lastRequest(), state.path_requests + "request_list_exercicios_packs.php?exercicios=modulos&pack=" + c.encoded);
  harness.http().respondTo(kModuleRequest, 200, nlohmann::json::array({{{"modulo", c.name}}}).dump());
  harness.advance(0);
  openModule(0);
  EXPECT_EQ(lastRequest(),
            state.path_requests + "request_list_exercicios_packs.php?exercicios=exercicios&modulo=" + c.encoded);
}

INSTANTIATE_TEST_SUITE_P(Names, RequestNames,
                         ::testing::Values(NameCase{"Spaces", "Pack Iniciante", "Pack%20Iniciante"},
                                           NameCase{"Ampersand", "Ressonância & Projeção",
                                                    "Resson%C3%A2ncia%20%26%20Proje%C3%A7%C3%A3o"},
                                           NameCase{"EqualsAndHash", "a=b#c", "a%3Db%23c"},
                                           NameCase{"Accents", "Interpretação", "Interpreta%C3%A7%C3%A3o"}),
                         NamedByWhat());

}  // namespace
}  // namespace tonvika::testing
