// browser/list_screen: the list screen's frame.
// Layout on two screen sizes, today's date, the tab switch and its slides, the information
// panel.
#include <gtest/gtest.h>

#include "tests/browser/browser_fixture.h"
#include "tests/support/test_names.h"

namespace tonvika::testing {
namespace {

// Builds the screen afresh for each test, then lets the test drive it: a touch starts a change,
// harness.advance() moves the time on, and the helpers below read back positions, frames and
// visibility by element path. Positions mean little until the time has been advanced past the
// slide.
class ListScreenTest : public ListScreenFixture {
 protected:
  ListScreenTest() { build(); }
  double x(const std::string& path) { return get(path).x(); }
  double y(const std::string& path) { return get(path).y(); }
  // The cast is to a reference, so a path that names something other than a MovieClip throws and
  // fails the test instead of giving a wrong frame. For the tab buttons frame 2 is the chosen
  // state and frame 1 the idle one.
  int frame(const std::string& path) {
    return dynamic_cast<rt::MovieClip&>(get(path)).currentFrame();
  }
  bool shown(const std::string& path) { return get(path).visible(); }
};

struct LayoutCase {
  const char* what;
  double width, height;
  double barHeight;  // the top bars, scaled to the width
  // The bar's height plus 0.2 % of the screen's height, cut to a whole pixel: 85 + 3.84 gives 88
  // on 1080x1920, 56.67 + 2.56 gives 59 on 720x1280, and 94.44 + 3.2 gives 97 on 1200x1600.
  double dateY;
};

class ListScreenLayout : public ListScreenFixture,
                         public ::testing::WithParamInterface<LayoutCase> {
 protected:
  // GetParam() is static and the parameter is set before the fixture is made, so it can already be
  // used for the arguments of the first base class.
  ListScreenLayout() : ListScreenFixture(GetParam().width, GetParam().height) { build(); }
};

TEST_P(ListScreenLayout, BarsMenuAndListsFollowTheScreenWidth) {
  const LayoutCase& c = GetParam();
  for (const char* bar : {"top_videos_mc", "top_transmissoes_mc", "top_exerciciosComprados_mc"}) {
    EXPECT_NEAR(get(bar).width(), c.width, 1e-9) << bar;
    EXPECT_NEAR(get(bar).height(), c.barHeight, 0.01) << bar;
    EXPECT_EQ(get(bar).y(), 0) << bar;
  }
  rt::DisplayObject& date = get("data_videos_mc");
  EXPECT_EQ(date.y(), c.dateY);
  EXPECT_EQ(get("data_transmissoes_mc").y(), c.dateY);
  // The list lies under the date bar after the large gap; the library's right under its bar.
  EXPECT_EQ(get("listas_videos").y(),
            percentualMargemX(state, date.y(), date.height(), ListScreen::kWideGap));
  // The same sum as for dateY, with the cast cutting the fraction: the library has no date bar, so
  // its list starts where the other tabs have their date.
  EXPECT_EQ(get("listas_exerciciosComprados").y(),
            static_cast<int>(c.barHeight + c.height * 0.2 / 100));
  // The tab menu's bar ends at the screen's foot; the logo rises above its edge.
  rt::DisplayObject& menu = get("menu_botoes_mc");
  EXPECT_NEAR(menu.width(), c.width, 1e-9);
  // The menu's height also counts the logo that sticks out above its origin, so a tenth is taken
  // off before measuring up from the foot.
  EXPECT_DOUBLE_EQ(screen().btMenuY(), c.height - menu.height() * 0.9);
  EXPECT_DOUBLE_EQ(menu.y(), screen().btMenuY());
  // The logo's own y is relative to the menu, so its bounds are taken outside the menu before the
  // two are compared.
  EXPECT_LT(get("menu_botoes_mc/menu_bt_logo_mc").boundsIn(nullptr).y, menu.y());
  EXPECT_DOUBLE_EQ(get("mask_menu_botoes").y(), screen().btMenuY());
  EXPECT_DOUBLE_EQ(get("menu_bt_logo_informacoes_mc").y(), screen().btMenuY());
  EXPECT_NEAR(get("fundo_app_mc").width(), c.width, 1e-9);
  EXPECT_NEAR(get("fundo_app_mc").height(), c.height, 1e-9);
}

// The factor is written 85.0 to keep the division in floating point; with whole numbers 85 * 720 /
// 1080 would give 56 and miss the 0.01 tolerance around 56.67.
INSTANTIATE_TEST_SUITE_P(
    Screens, ListScreenLayout,
    ::testing::Values(LayoutCase{"Phone1080x1920", 1080, 1920, 85, 88},
                      LayoutCase{"Phone720x1280", 720, 1280, 85.0 * 720 / 1080, 59},
                      LayoutCase{"Tablet1200x1600", 1200, 1600, 85.0 * 1200 / 1080, 97}),
    NamedByWhat());

TEST_F(ListScreenTest, OpensOnTheVideosTabWithTheOthersWaitingOutOfView) {
  for (const char* e : {"top_videos_mc", "data_videos_mc", "listas_videos", "mask_top_videos"})
    EXPECT_EQ(x(e), 0) << e;
  // Tabs not yet opened wait two screen widths to the right, at 2160. This differs from the place
  // of a tab that has been left, which is to the left of the screen.
  for (const char* e :
       {"top_transmissoes_mc", "data_transmissoes_mc", "listas_transmissoes",
        "mask_top_transmissoes", "listas_exerciciosComprados", "top_exerciciosComprados_mc"})
    EXPECT_EQ(x(e), 2 * 1080) << e;
  EXPECT_TRUE(shown("menu_bt_videos_fundo_mc"));
  EXPECT_FALSE(shown("menu_bt_transmissoes_fundo_mc"));
  EXPECT_FALSE(shown("menu_bt_exercicios_fundo_mc"));
  EXPECT_EQ(frame("menu_bt_videos_mc"), 2);
  EXPECT_EQ(frame("menu_bt_transmissoes_mc"), 1);
  EXPECT_EQ(frame("menu_bt_exercicios_mc"), 1);
  EXPECT_EQ(text("top_videos_titulo"), "VIDEOS");
  EXPECT_EQ(text("top_transmissoes_titulo"), "DEPOIMENTOS");
  EXPECT_EQ(text("top_exerciciosComprados_titulo"), "BIBLIOTECA");
  // The three lists are asked for at once, each once.
  EXPECT_EQ(requestsTo(kVideoRequest), 1u);
  EXPECT_EQ(requestsTo(kTestimonialRequest), 1u);
  EXPECT_EQ(requestsTo("request_list_exercicios_packs.php?exercicios=packs&moeda=real"), 1u);
  EXPECT_EQ(text("label_videos_load_error"), "Carregando! Aguarde...");
}

TEST_F(ListScreenTest, StacksFromTheBackgroundUpToTheTabMenu) {
  // Flattens the view's levels into one list of names. Later children are drawn over earlier ones,
  // so the list reads from back to front, and a new element must be entered at its exact depth.
  std::vector<std::string> order;
  for (const auto& level : screen().view()->children())
    for (const auto& element : dynamic_cast<rt::Sprite&>(*level).children())
      order.push_back(element->name());
  const std::vector<std::string> expected = {"fundo_app_mc",
                                             "listas_ExerciciosExe",
                                             "mask_top_exerciciosExe",
                                             "top_exerciciosExe_mc",
                                             "exerciciosExe_conteudo_mc",
                                             "exercicios_player_mc",
                                             "listas_exerciciosCompradosModulos",
                                             "top_exerciciosCompradosModulos_mc",
                                             "listas_exerciciosComprados",
                                             "top_exerciciosComprados_mc",
                                             "listas_transmissoes",
                                             "mask_top_transmissoes",
                                             "top_transmissoes_mc",
                                             "data_transmissoes_mc",
                                             "info_texto_fundo_mc",
                                             "infos_texto_mc",
                                             "mask_video_info_mc",
                                             "top_info_mc",
                                             "info_conteudo_mc",
                                             "listas_videos",
                                             "mask_top_videos",
                                             "top_videos_mc",
                                             "data_videos_mc",
                                             "menu_bt_logo_informacoes_mc",
                                             "mask_menu_botoes",
                                             "menu_botoes_mc"};
  EXPECT_EQ(order, expected);
}

TEST_F(ListScreenTest, DateBarsShowTheDayTheScreenWasBuiltInPortuguese) {
  EXPECT_EQ(text("label_data_videos"), "terça-feira, 22 de dezembro de 2026");
  EXPECT_EQ(text("label_data_transmissoes"), "terça-feira, 22 de dezembro de 2026");
  // The device's date moves on while the screen stays open. The labels must keep the old day,
  // since the date is read when the screen is built.
  harness.device().setToday({2026, 12, 23});
  harness.advance(1000);
  EXPECT_EQ(text("label_data_videos"), "terça-feira, 22 de dezembro de 2026");
}

TEST_F(ListScreenTest, AChosenTabSlidesInFromTheRightAndTheLeftOneOffToTheLeft) {
  const double W = 1080;
  harness.touchDown("listas_mc/menu_bt_exercicios_mc");
  harness.advance(20);  // one display refresh
  // starts at W + 30, not at its waiting place 2W
  EXPECT_GT(x("listas_exerciciosComprados"), W * 0.9);
  EXPECT_LT(x("listas_exerciciosComprados"), W + 30);
  EXPECT_LT(x("listas_videos"), 0);
  // Long enough for the slide to finish, so the resting places can be compared exactly.
  harness.advance(1100);
  EXPECT_EQ(x("listas_exerciciosComprados"), 0);
  EXPECT_EQ(x("top_exerciciosComprados_mc"), 0);
  // A tab that is left stops 30 past the screen's edge, at -1110, and its bar, date, list and mask
  // all move together.
  for (const char* e : {"top_videos_mc", "data_videos_mc", "listas_videos", "mask_top_videos"})
    EXPECT_EQ(x(e), -(W + 30)) << e;
  EXPECT_TRUE(state.bt_ListasExercicios);
  EXPECT_FALSE(state.bt_ListasVideos);
  EXPECT_TRUE(shown("menu_bt_exercicios_fundo_mc"));
  EXPECT_FALSE(shown("menu_bt_videos_fundo_mc"));
  EXPECT_EQ(frame("menu_bt_exercicios_mc"), 2);
  EXPECT_EQ(frame("menu_bt_videos_mc"), 1);

  // Back to the videos, which left to the left: they come in from the right.
  harness.touchDown("listas_mc/menu_bt_videos_mc");
  harness.advance(20);
  EXPECT_GT(x("listas_videos"), W * 0.9);
  EXPECT_LT(x("listas_exerciciosComprados"), 0);
  harness.advance(1100);
  EXPECT_EQ(x("listas_videos"), 0);
  EXPECT_EQ(x("listas_exerciciosComprados"), -(W + 30));
  EXPECT_TRUE(state.bt_ListasVideos);
  EXPECT_EQ(requestsTo(kVideoRequest), 1u);  // a tab's list is not asked for again
  EXPECT_EQ(requestsTo(kPackRequest), 1u);
}

TEST_F(ListScreenTest, ATouchOnTheChosenTabChangesNothing) {
  // Building the screen has already sent requests, so the total is compared with this count and
  // not with zero.
  std::size_t requests = harness.http().requests().size();
  harness.touchDown("listas_mc/menu_bt_videos_mc");
  harness.advance(500);
  EXPECT_EQ(x("listas_videos"), 0);
  EXPECT_EQ(x("listas_transmissoes"), 2 * 1080);
  // The position alone would not show a slide from 0 to 0, so the tween itself is looked for.
  EXPECT_FALSE(harness.runtime().tweens().running(&get("listas_videos"), "x"));
  EXPECT_TRUE(state.bt_ListasVideos);
  EXPECT_EQ(harness.http().requests().size(), requests);
}

TEST_F(ListScreenTest, TheLogoRaisesTheVersionPanelAndATouchMidSlideTurnsItBack) {
  rt::DisplayObject& panel = get("menu_bt_logo_informacoes_mc");
  const double closed = screen().btMenuY();
  // Open means raised by the panel's full height, so a smaller y is further open.
  const double open = closed - panel.height();
  EXPECT_EQ(text("top_logo_info_texto_versao"), "Aplicativo Tonvika: versão 2.3.14");

  harness.touchDown("listas_mc/menu_bt_logo_mc");
  EXPECT_TRUE(state.bt_InfosApp);
  harness.advance(1000);
  EXPECT_DOUBLE_EQ(panel.y(), open);

  harness.touchDown("listas_mc/menu_bt_logo_mc");
  EXPECT_FALSE(state.bt_InfosApp);
  // Stops part of the way down. The two ASSERTs make sure of that, because turning back proves
  // nothing once the panel has reached either end.
  harness.advance(150);
  double midway = panel.y();
  ASSERT_GT(midway, open);
  ASSERT_LT(midway, closed);
  harness.touchDown("listas_mc/menu_bt_logo_mc");  // reversed from where it is
  harness.advance(20);
  // After one refresh the panel may have moved at most 5 % of its travel, and upwards. A slide
  // restarted from the closed place would jump and fail here.
  EXPECT_NEAR(panel.y(), midway, (closed - open) * 0.05);
  EXPECT_LT(panel.y(), midway);
  harness.advance(1000);
  EXPECT_DOUBLE_EQ(panel.y(), open);
  EXPECT_TRUE(state.bt_InfosApp);
}

TEST_F(ListScreenTest, ANewScreenStartsWithThePanelClosedWhateverTheFlagSaid) {
  harness.touchDown("listas_mc/menu_bt_logo_mc");
  harness.advance(1000);
  ASSERT_TRUE(state.bt_InfosApp);
  // The state outlives the screen, so the flag is still true when the second screen is built. Were
  // it left so, the first touch would turn it to false and the closed panel would not open.
  build();
  EXPECT_FALSE(state.bt_InfosApp);
  EXPECT_DOUBLE_EQ(get("menu_bt_logo_informacoes_mc").y(), screen().btMenuY());
  harness.touchDown("listas_mc/menu_bt_logo_mc");  // the first touch opens it
  EXPECT_TRUE(state.bt_InfosApp);
}

TEST_F(ListScreenTest, TheTabButtonsHaveTheSlotsOfTheLayout) {
  EXPECT_EQ(get("menu_bt_videos_mc").x(), 0);
  EXPECT_EQ(get("menu_bt_transmissoes_mc").x(), 240);
  EXPECT_EQ(get("menu_bt_exercicios_mc").x(), 840);
  rt::DisplayObject& logo = get("menu_bt_logo_mc");
  // The height stands in for the width: (1080 - height) / 2 centres a square of that side.
  EXPECT_EQ(logo.x(), (1080 - logo.height()) / 2);
  EXPECT_EQ(logo.y(), -20);
  // Each tab's slot takes its touch, right up to the logo.
  harness.touchDownAt(530, 1900);
  EXPECT_TRUE(state.bt_ListasTransmissoes);
}

}  // namespace
}  // namespace tonvika::testing
