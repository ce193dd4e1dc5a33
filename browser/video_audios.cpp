/*
 * Runs the practice-audio panel as one view whose y is its open or closed position. The
 * constructor lays out handle, player and list from the top down and derives the closed y and the
 * list's height limit from their scaled sizes. Opening a video starts a new list request; when the
 * list settles, the panel is measured again, which moves the open y, and the last selection is
 * restored. Taps on items go through AudioTaps to the shared player, and leaving the page resets
 * the shared audio state and closes the panel.
 */
#include "browser/video_audios.h"

#include <algorithm>

#include "shell/elements.h"
#include "shell/scaling.h"

#include "net/api.h"

#include "browser/audio_player.h"
#include "browser/audio_taps.h"
#include "browser/list_screen.h"
#include "browser/page_player.h"
#include "browser/remote_list.h"

namespace tonvika {

namespace {

using AudioList = RecordList<net::AudioRecord>;

constexpr const char* kNoAudios = "Não há exercícios para este video!";
constexpr rt::Color kBackground = 0x314861;
// The height the background is drawn at, and the one fitToContent returns it to before measuring.
constexpr double kBuiltBackgroundHeight = 100;
constexpr int kTapTolerance = 15;

void fillAudioItem(rt::MovieClip& item, const net::AudioRecord& record, const AppState&) {
  element<rt::TextField>(item, "listas_exerciciosExe_tit").setText(record.titulo);
  element<rt::TextField>(item, "listas_exerciciosExe_desc").setText(record.descricao);
}

ListSettings audioListSettings(double visibleHeight) {
  ListSettings s;
  s.holder = "listas_video_audios";
  s.itemContainer = "listasVideoAudiosExe_mc";
  s.loadingPanel = "video_audios_load_error_mc";
  s.label = "label_video_audios_load_error";
  s.itemSymbol = "listas_exerciciosExe_button_mc";
  s.build = BuildOrder::Loop;
  s.gapDivisor = 400;
  s.tapTolerance = kTapTolerance;
  s.visibleHeight = visibleHeight;
  s.emptyText = kNoAudios;
  return s;
}

}  // namespace

// Declaration order matters: sheet is constructed from player, so player must come first, and
// taps, which is given player and list, is declared after both and therefore destroyed before
// them.
struct VideoAudios::Impl {
  Impl(rt::Runtime& runtime, AppState& state, double conteudosY, PlayNote playNote);

  void buildParts();
  void onPressbtVideoAudiosVoltarDown();
  void slideTo(double y);
  void onSettled();
  void fitToContent();
  void onTap(std::size_t index);

  rt::Runtime& runtime;
  AppState& state;
  double W, H;
  std::shared_ptr<rt::Sprite> view = std::make_shared<rt::Sprite>();  // info_audios_fundo_mc
  std::shared_ptr<rt::Shape> background = std::make_shared<rt::Shape>();
  std::shared_ptr<rt::MovieClip> handle;
  AudioPlayer player;
  PracticeSheet sheet;
  std::unique_ptr<AudioList> list;
  std::unique_ptr<AudioTaps> taps;
  double listY = 0;          // listasVideoAudiosLoadErrorY
  double listHeightCap = 0;  // the most of the list that shows at once; the rest scrolls
  double info_audios_fundo_mc_down_ref = 0;
  // Equals the closed y until fitToContent first runs, and is worked out again on each later run.
  double info_audios_fundo_mc_up_ref = 0;
  // Either "closed" or "opened". It changes at the press, not when the slide ends.
  std::string bt_videos_audios_fechar_ref = "closed";
  rt::ListenerHandle handlePress;
};

VideoAudios::Impl::Impl(rt::Runtime& rt, AppState& s, double conteudosY, PlayNote playNote)
    : runtime(rt),
      state(s),
      W(s.ref_screenResolutionX),
      H(s.ref_screenResolutionY),
      handle(rt.art().make("bt_video_audios_fechar")),
      player(rt, s),
      sheet(rt, s, player, std::move(playNote)) {
  // Must run first: it scales the handle, whose height the next lines read, and sets listY.
  buildParts();
  // The view lies inside a holder at conteudosY, so that offset is taken off. With H 1920, a
  // handle 120 high and conteudosY 200 this gives 1600: the handle starts at screen y 1800 and
  // ends at 1920.
  info_audios_fundo_mc_down_ref = H - handle->height() - conteudosY;
  info_audios_fundo_mc_up_ref = info_audios_fundo_mc_down_ref;
  view->setY(info_audios_fundo_mc_down_ref);
  // A long list grows the panel only up to the video player, whose web view lies above all
  // drawn content; its items scroll inside the panel.
  const double tallest = info_audios_fundo_mc_down_ref + handle->height() - calculaHeigh(W);
  // Continuing those numbers with a video area 600 high, tallest is 1600 + 120 - 600 = 1120. With
  // listY 400 the cap is 1120 - 4.8 - 400 = 715.2, and a panel that full opens at y 600, just
  // under the video. On a screen too short for this the cap is 0 instead of negative.
  listHeightCap = std::max(0.0, tallest - H / 400 - listY);
  list = std::make_unique<AudioList>(
      runtime, state, audioListSettings(listHeightCap),
      ListKind<net::AudioRecord>{net::readAudioList, nullptr, fillAudioItem});
  list->holder()->setY(listY);
  view->addChild(list->holder());
  taps = std::make_unique<AudioTaps>(state, &AppState::ref_playAudiosExe, player, *list);
  // Both callbacks use taps, so it is created before they are set. No request is sent here; the
  // first comes from startForVideo.
  list->setOnOpen([this](std::size_t index) { onTap(index); });
  list->setOnSettled([this] { onSettled(); });
}

// From the bottom of the stacking order up: background, handle, player; the list follows.
void VideoAudios::Impl::buildParts() {
  view->setName("info_audios_fundo_mc");
  background->setName("info_audios_fundo_mcc");
  background->fillRect({0, 0, W, kBuiltBackgroundHeight}, kBackground);
  view->addChild(background);
  handle->setName("bt_video_audios_fechar_mc");
  resizeMe(*handle, W);
  view->addChild(handle);
  handlePress = handle->addListener(rt::EventType::TouchDown,
                                    [this](rt::Event&) { onPressbtVideoAudiosVoltarDown(); });
  rt::MovieClip& playerView = *player.view();
  playerView.setName("audiosExe_player_mc");
  resizeMe(playerView, W);
  // Reads the handle's height after resizeMe, so the player clears the handle at its scaled size.
  playerView.setY(percentualMargemX(state, 0, handle->height(), ListScreen::kNarrowGap));
  view->addChild(player.view());
  listY = percentualMargemX(state, playerView.y(), playerView.height(), ListScreen::kWideGap);
}

// Toggles the panel, for the handle's touch and also for stopAndClose. Closing also closes the
// practice sheet.
void VideoAudios::Impl::onPressbtVideoAudiosVoltarDown() {
  if (bt_videos_audios_fechar_ref == "closed") {
    slideTo(info_audios_fundo_mc_up_ref);
    bt_videos_audios_fechar_ref = "opened";
    handle->gotoAndStop(kOnPicture);
  } else {
    sheet.close();
    slideTo(info_audios_fundo_mc_down_ref);
    bt_videos_audios_fechar_ref = "closed";
    handle->gotoAndStop(kOffPicture);
  }
}

// Starts from the view's present y, so a press during a slide turns the panel round without a
// jump.
void VideoAudios::Impl::slideTo(double y) {
  runtime.tweens().slide(view, rt::Property::Y, view->y(), y);
}

void VideoAudios::Impl::onSettled() {
  fitToContent();
  taps->selectLast();
}

// The background grows to hold the panel's content and the open y puts its lower edge on the
// screen's lower edge, whatever the panel holds: the loading, empty or connection text shows
// when the panel opens as the items do. The scroller shows as much of the list as fits.
void VideoAudios::Impl::fitToContent() {
  // The list may have no scroller, in which case only the background and the open y are updated.
  if (rt::TouchScroller* scroller = list->scroller()) {
    const bool shown = list->state() == ListState::Shown;
    // With a cap of 715.2, items 900 high show 715.2 and items 300 high show 300; in any state
    // other than Shown the window is 0.
    scroller->setVisibleSize(W,
                             shown ? std::min(list->itemContainer().height(), listHeightCap) : 0);
  }
  // The background is part of the view being measured. Without this reset the old height would be
  // counted again, so the panel could not shrink for a shorter list and would gain another H / 400
  // on each call.
  background->setHeight(kBuiltBackgroundHeight);
  const double height = view->height() + H / 400;
  background->setHeight(height);
  info_audios_fundo_mc_up_ref = info_audios_fundo_mc_down_ref + handle->height() - height;
}

// The index refers to the list's current records; at() throws if it is out of range.
void VideoAudios::Impl::onTap(std::size_t index) {
  taps->onTap(index, net::videoAudioUrl(state, list->records().at(index).nome_arquivo));
}

VideoAudios::VideoAudios(rt::Runtime& runtime, AppState& state, double conteudosY,
                         PlayNote playNote)
    : impl_(std::make_unique<Impl>(runtime, state, conteudosY, std::move(playNote))) {}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
VideoAudios::~VideoAudios() = default;

const std::shared_ptr<rt::Sprite>& VideoAudios::view() const { return impl_->view; }
double VideoAudios::handleHeight() const { return impl_->handle->height(); }

void VideoAudios::placeSheet(rt::Sprite& layer) {
  impl_->sheet.place(layer, "cantar_audiosExe_mc");
}
PracticeSheet& VideoAudios::sheet() { return impl_->sheet; }
const AudioPlayer& VideoAudios::player() const { return impl_->player; }

void VideoAudios::show() { impl_->view->setVisible(true); }

// Leaves the open or closed state and the y alone, so show brings the panel back where it was.
void VideoAudios::hide() {
  impl_->sheet.close();
  impl_->view->setVisible(false);
}

void VideoAudios::startForVideo(const std::string& videoId) {
  impl_->list->rebuild(net::videoAudioListUrl(impl_->state, videoId));
  if (rt::TouchScroller* scroller = impl_->list->scroller()) scroller->scrollTo(0);
  // Sizes the panel for the restarted list; onSettled does it again once the list has settled.
  impl_->fitToContent();
  impl_->taps->clearSelection();
}

void VideoAudios::stopAndClose() {
  Impl& p = *impl_;
  p.sheet.close();
  p.state.ref_playAudiosExe = false;
  p.state.ref_exerciciosExeID = "";
  p.player.stop();
  // The press handler toggles, so calling it on a closed panel would open it.
  if (p.bt_videos_audios_fechar_ref == "opened") p.onPressbtVideoAudiosVoltarDown();
}

}  // namespace tonvika
