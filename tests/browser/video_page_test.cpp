// browser/video_page, browser/page_player, browser/page_slide: the video page.
// Opening a lesson video or a testimonial, the player's web view and its HTML, the long text and
// its eased drag, the back button with its snapshot and clean-up, the banner.
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "browser/page_player.h"

#include "tests/browser/browser_fixture.h"
#include "tests/support/test_names.h"

namespace tonvika::testing {
namespace {

// A text of `lines` paragraphs, long enough to need the drag when there are many.
std::string paragraphs(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i)
    text += (i ? "\r\n" : "") + std::string("Respire fundo e cante a escala devagar.");
  return text;
}

std::string record(const std::string& titulo, const std::string& texto, const std::string& url,
                   const std::string& data = "2026-12-21") {
  return nlohmann::json{{"titulo", titulo}, {"descricao", "Descrição de " + titulo},
                        {"data", data},     {"texto", texto},
                        {"url", url},       {"nome_img", url + ".jpg"}}
      .dump();
}

class VideoPageFixture : public ListScreenFixture {
 protected:
  explicit VideoPageFixture(double width = 1080, double height = 1920)
      : ListScreenFixture(width, height) {
    state.cookie_dt_ultimo_acesso = "2026-12-1";  // every record is new
    build();
    answerList(kVideoRequest, "[" + record("Aquecimento", "Curto.", "abc123") + "," +
                                  record("Respiração", paragraphs(60), "Rsp7dF2kQ9a") + "]");
  }

  double W() const { return state.ref_screenResolutionX; }
  double H() const { return state.ref_screenResolutionY; }
  VideoPage& page() { return screen().videoPage(); }
  rt::TextField& longText() { return dynamic_cast<rt::TextField&>(get("label_texto")); }
  rt::DisplayObject& textContainer() { return get("infos_texto_mc"); }
  double x(const std::string& path) { return get(path).x(); }

  // A touch-up over item i of a list, wherever the item is now.
  void tapItem(VideoList& list, std::size_t i) {
    rt::Rect r = list.item(i)->boundsIn(nullptr);
    harness.touchDownAt(r.x + r.width / 2, r.y + r.height / 2);
    harness.touchUpAt(r.x + r.width / 2, r.y + r.height / 2);
  }
  void openVideo(std::size_t i, double ms = 1100) {
    tapItem(screen().videos(), i);
    harness.advance(ms);
  }
  void back() { harness.touchDown("listas_mc/bt_top_infos_voltar_mc"); }
  // Lets the text's glide come to rest.
  void settle() { harness.advance(1500); }
  std::string playerFor(const std::string& id) {
    return getHTML5Player(settings.path_youtubeEmbed, id);
  }
};

class VideoPageTest : public VideoPageFixture {};

// The player area and the long text follow the width of the screen.
struct ScreenCase {
  const char* what;
  double width, height;
  int playerHeight;
  double textSize;
};

class VideoPageOnScreens : public VideoPageFixture,
                           public ::testing::WithParamInterface<ScreenCase> {
 protected:
  VideoPageOnScreens() : VideoPageFixture(GetParam().width, GetParam().height) {}
};

TEST_P(VideoPageOnScreens, PlayerAreaAndTextFollowTheWidth) {
  const ScreenCase& c = GetParam();
  EXPECT_EQ(calculaHeigh(c.width), c.playerHeight);
  openVideo(0);
  EXPECT_EQ(longText().format().size, c.textSize);
  EXPECT_EQ(longText().boxWidth(), c.width - 30);
  EXPECT_EQ(longText().x(), 15);
  EXPECT_EQ(longText().format().align, rt::TextAlign::Justify);
  rt::Rect viewport = harness.webView().viewport();
  EXPECT_EQ(viewport.x, 0);
  EXPECT_EQ(viewport.y, page().conteudosY());
  EXPECT_EQ(viewport.width, c.width);
  EXPECT_EQ(viewport.height, c.playerHeight);
  // The banner lies under the player area, the title block under the banner.
  rt::DisplayObject& banner = get("banner_app_mc");
  EXPECT_EQ(banner.y(), percentualMargemX(state, 0, c.playerHeight, ListScreen::kWideGap));
  EXPECT_NEAR(banner.width(), c.width, 1e-9);
  EXPECT_EQ(get("info_tit_desc_mc").y(),
            percentualMargemX(state, banner.y(), banner.height(), ListScreen::kWideGap));
  // The top mask, which the text passes under when dragged up, spans the whole width.
  rt::Rect mask = get("mask_video_info_mc").boundsIn(nullptr);
  EXPECT_NEAR(mask.x, 0, 1e-9);
  EXPECT_NEAR(mask.width, c.width, 1e-9);
  EXPECT_NEAR(mask.height, c.width, 1e-9);
  // The text area ends where the audio panel's handle begins.
  EXPECT_DOUBLE_EQ(page().dragHeighTexto(),
                   c.height - (longText().y() + c.height / 400) - page().audios().handleHeight());
}

INSTANTIATE_TEST_SUITE_P(Widths, VideoPageOnScreens,
                         ::testing::Values(ScreenCase{"Phone1080", 1080, 1920, 608, 37},
                                           ScreenCase{"Phone720", 720, 1280, 405, 24},
                                           ScreenCase{"Tablet1440", 1440, 2560, 810, 49}),
                         NamedByWhat());

TEST_F(VideoPageTest, OpeningSlidesThePageInAndAttachesTheWebViewOnlyWhenItHasComeToRest) {
  tapItem(screen().videos(), 1);
  harness.advance(500);
  EXPECT_GT(x("top_info_mc"), 0);
  EXPECT_LT(x("top_info_mc"), W() + 30);
  EXPECT_LT(x("listas_videos"), 0);
  EXPECT_LT(x("menu_botoes_mc"), 0);
  EXPECT_FALSE(harness.webView().attached());
  EXPECT_EQ(harness.webView().attachCount(), 0);
  harness.advance(600);
  for (const char* e : {"top_info_mc", "info_conteudo_mc", "info_texto_fundo_mc", "infos_texto_mc",
                        "mask_video_info_mc"})
    EXPECT_EQ(x(e), 0) << e;
  for (const char* e : {"top_videos_mc", "data_videos_mc", "listas_videos", "mask_top_videos",
                        "menu_botoes_mc", "mask_menu_botoes", "menu_bt_logo_informacoes_mc"})
    EXPECT_EQ(x(e), -(W() + 30)) << e;
  EXPECT_TRUE(harness.webView().attached());
  EXPECT_EQ(harness.webView().attachCount(), 1);
  EXPECT_EQ(harness.webView().html(), playerFor("Rsp7dF2kQ9a"));
  EXPECT_EQ(state.ref_videoID, "Rsp7dF2kQ9a");
  EXPECT_EQ(text("label_titulo"), "Respiração");
  EXPECT_EQ(text("label_descricao"), "Descrição de Respiração");
  EXPECT_TRUE(get("info_audios_fundo_mc").visible());
  // The opened item no longer shows as new.
  EXPECT_FALSE(screen().videos().item(1)->findByName("listas_video_seta")->glow());
  EXPECT_TRUE(screen().videos().item(0)->findByName("listas_video_seta")->glow());
}

TEST_F(VideoPageTest, CarriageReturnLineFeedPairsGiveOneBreakEach) {
  openVideo(1);
  EXPECT_EQ(longText().text().find('\r'), std::string::npos);
  EXPECT_EQ(longText().layout().lines.size() >= 60u, true);
  std::size_t breaks = std::count(longText().text().begin(), longText().text().end(), '\n');
  EXPECT_EQ(breaks, 59u);
}

TEST_F(VideoPageTest, WhileTheWebViewHasTheFocusTurningTheDeviceStaysOnThePage) {
  openVideo(0);
  harness.webView().setFocus(true);
  EXPECT_FALSE(harness.device().autoRotate());
  harness.rotate(rt::Orientation::RotatedLeft);
  EXPECT_EQ(harness.device().orientation(), rt::Orientation::Upright);
  harness.webView().setFocus(false);
  EXPECT_TRUE(harness.device().autoRotate());
  // catches up with the hand
  EXPECT_EQ(harness.device().orientation(), rt::Orientation::RotatedLeft);
}

TEST_F(VideoPageTest, LeavingWhileTheWebViewHasTheFocusFollowsTheDeviceAgain) {
  openVideo(0);
  harness.webView().setFocus(true);
  back();
  harness.advance(0);
  EXPECT_TRUE(harness.device().autoRotate());
}

TEST_F(VideoPageTest, AShortTextCannotBeMoved) {
  openVideo(0);
  EXPECT_EQ(page().dragUpTexto(), 0);
  rt::Rect r = longText().boundsIn(nullptr);
  dragAt(r.x + 50, r.y + 10, -300, 300);
  EXPECT_EQ(textContainer().y(), 0);
  settle();
  EXPECT_EQ(textContainer().y(), 0);
}

TEST_F(VideoPageTest, ALongTextStopsAtTheHandleAndAtTheTop) {
  openVideo(1);
  EXPECT_DOUBLE_EQ(page().dragUpTexto(), page().dragHeighTexto() - textContainer().height());
  for (int i = 0; i < 8; ++i) {
    dragAt(W() / 2, H() - 300, -900, 200);
    harness.advance(100);
  }
  settle();
  EXPECT_DOUBLE_EQ(textContainer().y(), page().dragUpTexto());
  // Its last line ends where the audio panel's handle begins.
  EXPECT_NEAR(longText().boundsIn(nullptr).bottom(),
              H() - H() / 400 - page().audios().handleHeight(), 1e-6);
  for (int i = 0; i < 8; ++i) {
    dragAt(W() / 2, H() - 700, 500, 200);
    harness.advance(100);
  }
  settle();
  EXPECT_EQ(textContainer().y(), 0);
}

TEST_F(VideoPageTest, TheTextFollowsTheFingerWithALagAndGlidesOnAfterItLifts) {
  openVideo(1);
  double startY = H() - 300;
  harness.touchDownAt(W() / 2, startY);
  harness.touchMoveTo(W() / 2, startY - 200);
  harness.advance(1000.0 / 60);
  EXPECT_NEAR(textContainer().y(), -200.0 / 5, 1e-6);  // a fifth of the way on the first refresh
  harness.touchUpAt(W() / 2, startY - 200);
  harness.advance(1000);
  EXPECT_NEAR(textContainer().y(), -200, 0.5);
}

TEST_F(VideoPageTest, AStillTextAsksForNoRefreshes) {
  openVideo(1);
  dragAt(W() / 2, H() - 300, -200, 200);
  EXPECT_TRUE(page().textDrag()->moving());
  settle();
  EXPECT_FALSE(page().textDrag()->moving());
  EXPECT_FALSE(harness.runtime().scheduler().wantsRefresh());
}

TEST_F(VideoPageTest, ASecondVideosTextStartsAtItsTop) {
  openVideo(1);
  dragAt(W() / 2, H() - 300, -600, 200);
  settle();
  ASSERT_LT(textContainer().y(), 0);
  back();
  harness.advance(2500);
  openVideo(0);
  settle();
  EXPECT_EQ(textContainer().y(), 0);
  EXPECT_EQ(longText().text(), "Curto.");
}

TEST_F(VideoPageTest, LeavingPutsTheSnapshotWhereTheWebViewWasAndCleansUpTwoSecondsLater) {
  openVideo(1);
  state.ref_playAudiosExe = true;
  state.ref_exerciciosExeID = "http://127.0.0.1:9/a.mp3";
  back();
  EXPECT_FALSE(harness.webView().attached());
  rt::Bitmap& snapshot = dynamic_cast<rt::Bitmap&>(get("targetBitmap"));
  ASSERT_TRUE(snapshot.picture());
  EXPECT_EQ(snapshot.picture()->width, W());
  EXPECT_EQ(snapshot.picture()->height, calculaHeigh(W()));
  rt::Rect shown = snapshot.boundsIn(nullptr);
  EXPECT_EQ(shown.y, harness.webView().viewport().y);
  EXPECT_EQ(shown.x, 0);
  EXPECT_FALSE(state.ref_playAudiosExe);
  EXPECT_EQ(state.ref_exerciciosExeID, "");

  harness.advance(1100);
  for (const char* e : {"top_videos_mc", "data_videos_mc", "listas_videos", "mask_top_videos",
                        "menu_botoes_mc", "mask_menu_botoes", "menu_bt_logo_informacoes_mc"})
    EXPECT_EQ(x(e), 0) << e;
  EXPECT_LT(x("info_conteudo_mc"), 2 * W());  // the page's own slide lasts 2.2 seconds
  int loads = harness.webView().loadCount();
  harness.advance(1000);
  EXPECT_EQ(harness.find("listas_mc/targetBitmap"), nullptr);  // the snapshot is freed
  EXPECT_EQ(harness.webView().loadCount(), loads + 1);         // a fresh, blank web view
  EXPECT_EQ(harness.webView().html(), "");
  EXPECT_FALSE(harness.webView().attached());
  harness.advance(300);
  for (const char* e : {"top_info_mc", "info_conteudo_mc", "info_texto_fundo_mc", "infos_texto_mc",
                        "mask_video_info_mc"})
    EXPECT_EQ(x(e), 2 * W()) << e;
}

TEST_F(VideoPageTest, BackBeforeTheWebViewExistsClosesThePageAndNoWebViewComes) {
  tapItem(screen().videos(), 0);
  harness.advance(400);
  back();
  harness.advance(3000);
  EXPECT_FALSE(harness.webView().attached());
  EXPECT_EQ(harness.webView().attachCount(), 0);
  EXPECT_EQ(x("info_conteudo_mc"), 2 * W());
  EXPECT_EQ(x("listas_videos"), 0);
  EXPECT_EQ(x("menu_botoes_mc"), 0);
  EXPECT_FALSE(page().isOpen());
}

TEST_F(VideoPageTest, TheCleanUpOfALeftPageLeavesANewerPagesWebViewAlone) {
  openVideo(1);
  back();
  harness.advance(500);
  tapItem(screen().videos(), 0);
  // The left page's picture does not come in with the new page.
  auto& content = dynamic_cast<rt::Sprite&>(get("info_conteudo_mc"));
  for (const auto& child : content.children()) {
    if (auto* bar = dynamic_cast<rt::Sprite*>(child.get());
        bar && bar->findByName("targetBitmap")) {
      EXPECT_FALSE(dynamic_cast<rt::Bitmap&>(*bar->findByName("targetBitmap")).picture());
    }
  }
  harness.advance(1100);  // the new web view is attached 1.6 seconds after the first back
  ASSERT_TRUE(harness.webView().attached());
  harness.advance(600);  // past the first back's two seconds
  EXPECT_TRUE(harness.webView().attached());
  EXPECT_EQ(harness.webView().html(), playerFor("abc123"));
  rt::Bitmap* snapshot = screen().pagePlayer().targetBitmap();
  ASSERT_NE(snapshot, nullptr);
  EXPECT_TRUE(snapshot->onStage());
  EXPECT_FALSE(snapshot->picture());  // the new page's, still empty
}

// The web view is attached with the page's own player already loaded, the first time and when
// another page is opened while the one left is still going: attached with the HTML it held,
// the view would start the page left (a frozen one, say) on its way to the new one.
TEST_F(VideoPageTest, TheWebViewIsAttachedWithThePagesOwnPlayer) {
  openVideo(1);
  ASSERT_TRUE(harness.webView().attached());
  const std::string first = harness.webView().html();
  EXPECT_EQ(harness.webView().htmlAtAttach(), first);
  back();
  harness.advance(500);
  tapItem(screen().videos(), 0);
  harness.advance(1100);
  ASSERT_TRUE(harness.webView().attached());
  EXPECT_NE(harness.webView().html(), first);
  EXPECT_EQ(harness.webView().htmlAtAttach(), playerFor("abc123"));
}

TEST_F(VideoPageTest, ASecondBackTouchWhileLeavingChangesNothing) {
  openVideo(1);
  back();
  harness.advance(300);
  double contentX = x("info_conteudo_mc");
  back();
  harness.advance(0);
  EXPECT_GE(x("info_conteudo_mc"), contentX);  // no jump back to the start of the slide
}

TEST_F(VideoPageTest, TheHandleOpensTheVideosAudiosATapPlaysOneAndBackStopsIt) {
  openVideo(0);
  ASSERT_TRUE(harness.http().respondTo(
      "request_list_videos_audios.php?id_video=abc123", 200,
      R"([{"titulo":"Escala","descricao":"Cinco notas","nome_arquivo":"aquecimento_escala_a.mp3"}])"));
  harness.advance(0);
  harness.touchDown("listas_mc/bt_video_audios_fechar_mc");
  harness.advance(1100);
  rt::DisplayObject& background = get("info_audios_fundo_mcc");
  EXPECT_NEAR(background.boundsIn(nullptr).y + background.boundsIn(nullptr).height, H(), 1e-6);
  harness.tap("listas_mc/listasVideoAudiosExe_mc/listas_exerciciosExe_button_mc");
  const std::string audio = net::videoAudioUrl(state, "aquecimento_escala_a.mp3");
  EXPECT_EQ(state.ref_exerciciosExeID, audio);
  ASSERT_TRUE(harness.http().respondTo(
      audio, 200, demoContent("mobile/listas/videos/audios/aquecimento_escala_a.mp3")));
  harness.advance(500);
  ASSERT_EQ(harness.runtime().audio().sounding().channels.size(), 1u);
  back();
  harness.advance(100);
  EXPECT_TRUE(harness.runtime().audio().sounding().channels.empty());
  EXPECT_FALSE(state.ref_playAudiosExe);
  EXPECT_EQ(state.ref_exerciciosExeID, "");
  harness.advance(1100);
  EXPECT_NEAR(get("bt_video_audios_fechar_mc").boundsIn(nullptr).y +
                  get("bt_video_audios_fechar_mc").height(),
              H(), 1e-6)
      << "closed again";
}

// The first video's item exists while its thumbnail is on its way, but its container is hidden
// under the loading panel: a tap there opens nothing. Once the item shows, the same tap opens
// the page and asks for that video's practice audios.
TEST_F(VideoPageTest, TheFirstVideoTakesATapOnlyOnceItShowsAndThenAsksForItsAudios) {
  build();
  ASSERT_TRUE(harness.http().respondTo(kVideoRequest, 200,
                                       "[" + record("Aquecimento", "Curto.", "abc123") + "]"));
  harness.advance(0);
  VideoList& list = screen().videos();
  ASSERT_NE(list.item(0), nullptr);
  EXPECT_FALSE(list.item(0)->parent()->visible()) << "waiting for its thumbnail";
  tapItem(list, 0);
  harness.advance(0);
  EXPECT_EQ(state.ref_videoID, "");
  EXPECT_EQ(requestsTo("request_list_videos_audios.php"), 0u);

  answerThumbnails("/imagens/");
  ASSERT_TRUE(list.item(0)->parent()->visible());
  tapItem(list, 0);
  EXPECT_EQ(state.ref_videoID, "abc123");
  EXPECT_EQ(requestsTo("request_list_videos_audios.php?id_video=abc123"), 1u);
}

TEST_F(VideoPageTest, ATestimonialOpensThePageWithoutTheAudioPanelAndGoesBackToItsTab) {
  answerList(kTestimonialRequest, "[" + record("Ana Paula", "Mudou minha voz.", "Dep1aNa") + "]");
  harness.touchDown("listas_mc/menu_bt_transmissoes_mc");
  harness.advance(1100);
  tapItem(screen().testimonials(), 0);
  harness.advance(1100);
  EXPECT_FALSE(get("info_audios_fundo_mc").visible());
  EXPECT_EQ(text("label_titulo"), "Ana Paula");
  EXPECT_EQ(harness.webView().html(), playerFor("Dep1aNa"));
  EXPECT_EQ(x("listas_transmissoes"), -(W() + 30));
  back();
  harness.advance(1100);
  for (const char* e : {"top_transmissoes_mc", "data_transmissoes_mc", "listas_transmissoes",
                        "mask_top_transmissoes"})
    EXPECT_EQ(x(e), 0) << e;
  EXPECT_EQ(x("listas_videos"), -(W() + 30));  // the videos tab stays where it went
  EXPECT_TRUE(state.bt_ListasTransmissoes);
  // A lesson video afterwards shows the panel again.
  harness.advance(1500);
  harness.touchDown("listas_mc/menu_bt_videos_mc");
  harness.advance(1100);
  openVideo(0);
  EXPECT_TRUE(get("info_audios_fundo_mc").visible());
}

TEST_F(VideoPageTest, BackReturnsToTheListAtTheSameScrollPosition) {
  state.ref_Drag_videos = 0;  // as after a turn to the piano and back
  build();
  answerList(kVideoRequest, videoAnswer(12));
  rt::TouchScroller* scroller = screen().videos().scroller();
  ASSERT_NE(scroller, nullptr);
  harness.wheel(W() / 2, H() / 2, 3);
  harness.advance(1500);
  double before = scroller->scrollPosition();
  ASSERT_GT(before, 0);
  openVideo(5);
  ASSERT_EQ(text("label_titulo"), "Aula 6");
  back();
  harness.advance(2500);
  EXPECT_EQ(scroller->scrollPosition(), before);
  EXPECT_EQ(requestsTo(kVideoRequest), 2u);  // one per list screen, none for going back
}

TEST_F(VideoPageTest, TheBannerShowsItsPicturesUnderThePlayerWithItsOwnTimer) {
  EXPECT_EQ(requestsTo("request_list_banners.php"), 1u);
  EXPECT_TRUE(page().bannerTimerRunning());
  EXPECT_EQ(text("banner_app_titulo"), "Aulas de canto no seu bolso");
  // Its pictures stand 6 units below its top, over the whole strip.
  ASSERT_TRUE(harness.http().respondTo(
      "request_list_banners.php", 200,
      R"([{"nome_img":"b.jpg","chamada":"Novidade","titulo":"Aulas ao vivo","descricao":"","link":""}])"));
  harness.advance(0);
  ASSERT_TRUE(
      harness.http().respondTo("/banners/imagens/b.jpg", 200,
                               demoContent("mobile/banners/imagens/banner_aulas_ao_vivo.jpg")));
  harness.advance(0);
  auto& banner = dynamic_cast<rt::Sprite&>(get("banner_app_mc"));
  rt::Rect picture = banner.children().back()->boundsIn(&banner);
  EXPECT_NEAR(picture.y, 6, 1e-9);
  EXPECT_NEAR(picture.width, 1080, 1e-9);
  EXPECT_NEAR(picture.bottom(), 276, 1e-9);
  EXPECT_EQ(text("banner_app_titulo"), "Aulas ao vivo");
  page().stopBannerTimer();
  EXPECT_FALSE(page().bannerTimerRunning());
}

}  // namespace
}  // namespace tonvika::testing
