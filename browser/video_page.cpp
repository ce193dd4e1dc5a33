#include "browser/video_page.h"

#include <algorithm>

#include "shell/elements.h"
#include "shell/scaling.h"

#include "browser/list_screen.h"

namespace tonvika {

namespace {

constexpr double kTextX = 15;
constexpr double kTextDragDivisor = 5;
constexpr double kBannerPictureY = 6;

BannerLayout bannerAppLayout() {
  BannerLayout layout;
  layout.chamada = "banner_app_chamada";
  layout.titulo = "banner_app_titulo";
  layout.descricao = "banner_app_descricao";
  layout.pictureY = kBannerPictureY;
  return layout;
}

std::string withoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

}  // namespace

VideoPage::VideoPage(rt::Runtime& runtime, AppState& state, ListScreen& screen, PagePlayer& player,
                     std::string path_youtubeEmbed, PlayNote playNote)
    : runtime_(runtime),
      state_(state),
      screen_(screen),
      pagePlayer_(player),
      path_youtubeEmbed_(std::move(path_youtubeEmbed)) {
  top_ = makeNamed(runtime_.art(), "top_info_mc", "top_info_mc");
  resizeMe(*top_, state_.ref_screenResolutionX);
  conteudosY_ = percentualMargemX(state_, top_->y(), top_->height(), ListScreen::kWideGap);
  buildContent(std::move(playNote));
  buildText();
  auto mask = std::make_shared<rt::Bitmap>();
  mask->setName("mask_video_info_mc");
  mask->setVector("browser/mask_video_info.svg", 1080, 1100);
  // Fitted into a W x W box with its aspect kept, the picture would fall 20/1100 short of the
  // right edge and let scrolled text show there: it takes the whole width at that height.
  resizeMeImg(*mask, state_.ref_screenResolutionX, state_.ref_screenResolutionX, false);

  rt::Sprite& level = screen_.level(Level::VideoPage);
  for (const auto& element :
       {rt::DisplayObjectPtr(textBackdrop_), rt::DisplayObjectPtr(textContainer_),
        rt::DisplayObjectPtr(mask), rt::DisplayObjectPtr(top_), rt::DisplayObjectPtr(content_)})
    level.addChild(element);
  audios_->placeSheet(level);
  // The top mask slides last: the player is created when its slide has ended.
  group_ = {top_, content_, textBackdrop_, textContainer_, mask};
  placeX(group_, 2 * state_.ref_screenResolutionX);
  backPress_ =
      element(*top_, "bt_top_infos_voltar_mc")
          .addListener(rt::EventType::TouchDown, [this](rt::Event&) { onPressbtInicioDown(); });
}

VideoPage::~VideoPage() = default;

// From the top down: the player's placeholder, the banner, the title block; the audio panel at
// the foot. Each part is fitted to the width on its own; the holder itself is not scaled.
void VideoPage::buildContent(PlayNote playNote) {
  const double W = state_.ref_screenResolutionX;
  content_ = namedSprite("info_conteudo_mc");
  content_->setY(conteudosY_);
  auto placeholder = makeNamed(runtime_.art(), "infos_load_error_mc", "infos_load_error_mc");
  resizeMe(*placeholder, W);
  content_->addChild(placeholder);

  bannerView_ = makeNamed(runtime_.art(), "banner_app", "banner_app_mc");
  resizeMe(*bannerView_, W);
  bannerView_->setY(percentualMargemX(state_, 0, calculaHeigh(W), ListScreen::kWideGap));
  content_->addChild(bannerView_);
  banner_ = std::make_unique<BannerRotator>(runtime_, state_, *bannerView_, bannerAppLayout());

  titleBlock_ = makeNamed(runtime_.art(), "info_tit_desc_mc", "info_tit_desc_mc");
  resizeMe(*titleBlock_, W);
  titleBlock_->setY(
      percentualMargemX(state_, bannerView_->y(), bannerView_->height(), ListScreen::kWideGap));
  content_->addChild(titleBlock_);

  audios_ = std::make_unique<VideoAudios>(runtime_, state_, conteudosY_, std::move(playNote));
  content_->addChild(audios_->view());
}

// The long text is laid out in screen pixels, 15 from each side, under the title block.
void VideoPage::buildText() {
  const double H = state_.ref_screenResolutionY;
  double textoY = percentualMargemX(state_, titleBlock_->y(),
                                    titleBlock_->height() + top_->height(), ListScreen::kWideGap);
  textBackdrop_ = namedSprite("info_texto_fundo_mc");
  textBackdrop_->setY(textoY + H * ListScreen::kNarrowGap / 100);
  textContainer_ = namedSprite("infos_texto_mc");
  textContainer_->setMouseChildren(false);

  label_texto_ = std::make_shared<rt::TextField>(runtime_.textEngine());
  label_texto_->setName("label_texto");
  rt::TextFormat format;
  format.font = "Arial";
  format.size = kTextSize;
  format.color = 0xFFFFFF;
  format.align = rt::TextAlign::Justify;
  label_texto_->setFormat(format);
  label_texto_->setMultiline(true);
  label_texto_->setWordWrap(true);
  label_texto_->setAutoSize(true);
  label_texto_->setBox(kTextWidth, 0);
  label_texto_->setX(kTextX);
  label_texto_->setY(textBackdrop_->y() * (1 + ListScreen::kWideGap * 3 / 100));
  textContainer_->addChild(label_texto_);
}

// A testimonial hides the audio panel and otherwise leaves it as it is: no request, no new
// label or size.
void VideoPage::onPress_btVideoUp(const net::VideoRecord& record, rt::DisplayObject& item,
                                  Tab from) {
  const bool video = from == Tab::Videos;
  if (video)
    audios_->show();
  else
    audios_->hide();
  element(item, "listas_video_seta").setGlow(std::nullopt);
  fill(record);
  if (video) audios_->startForVideo(state_.ref_videoID);
  open(from);
}

void VideoPage::fill(const net::VideoRecord& record) {
  element<rt::TextField>(*titleBlock_, "label_titulo").setText(record.titulo);
  element<rt::TextField>(*titleBlock_, "label_descricao").setText(record.descricao);
  label_texto_->setText(withoutCarriageReturns(record.texto));
  state_.ref_videoID = record.url;
  resizeText(*label_texto_, state_.ref_screenResolutionX - 2 * kTextX);
  drag_->resetToTop();
}

void VideoPage::resizeText(rt::TextField& field, double width) {
  double ratio = width / field.boxWidth();
  field.setBox(width, 0);
  if (!textSize_) textSize_ = static_cast<int>(kTextSize * ratio);
  rt::TextFormat format = field.format();
  format.size = *textSize_;
  field.setFormat(format);
  if (!drag_) dragTexto();  // once per page (ref_dragTexto)
}

// The text area ends where the audio panel's handle begins.
void VideoPage::dragTexto() {
  const double H = state_.ref_screenResolutionY;
  double dragHeighTexto = H - (label_texto_->y() + H / 400) - audios_->handleHeight();
  drag_ = std::make_unique<rt::EasedDrag>(runtime_, textContainer_, *screen_.view(),
                                          kTextDragDivisor, dragHeighTexto);
}

void VideoPage::open(Tab from) {
  open_ = true;
  pagePlayer_.dropSnapshots();
  rt::Tweener& tweens = runtime_.tweens();
  slideX(tweens, screen_.tabGroup(from), 0, offLeft(state_));
  slideX(tweens, screen_.menuGroup(), 0, offLeft(state_));
  const double W = state_.ref_screenResolutionX;
  slideX(tweens, group_, offRight(state_), 0, kSlideMs,
         pagePlayer_.showOnceAtRest(*content_,
                                    {0, conteudosY_, W, static_cast<double>(calculaHeigh(W))},
                                    getHTML5Player(path_youtubeEmbed_, state_.ref_videoID)));
}

// A touch before the player exists closes the page from where its slide has brought it, and
// no web view comes afterwards.
void VideoPage::onPressbtInicioDown() {
  if (!open_) return;
  open_ = false;
  bool playerShown = pagePlayer_.shown();
  pagePlayer_.leave();
  audios_->stopAndClose();
  rt::Tweener& tweens = runtime_.tweens();
  auto slide = [&](const ElementGroup& group, double from, double to, double ms) {
    if (playerShown)
      slideX(tweens, group, from, to, ms);
    else
      slideXFromHere(tweens, group, to, ms);
  };
  slide(group_, 0, 2 * state_.ref_screenResolutionX, kLeaveMs);
  if (state_.bt_ListasVideos) slide(screen_.tabGroup(Tab::Videos), offLeft(state_), 0, kSlideMs);
  if (state_.bt_ListasTransmissoes)
    slide(screen_.tabGroup(Tab::Testimonials), offLeft(state_), 0, kSlideMs);
  slide(screen_.menuGroup(), offLeft(state_), 0, kSlideMs);
}

}  // namespace tonvika
