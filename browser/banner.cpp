/*
 * Shows the server's banners in turn on a sprite of the artwork: a picture, three texts and the
 * link that a press opens. The constructor asks for the list once and starts a timer; the list's
 * arrival and each later tick fetch the picture for the current index. Texts, link and index
 * change only when a picture arrives, so a failed fetch leaves the shown banner whole.
 */
#include "browser/banner.h"

#include <algorithm>

#include "shell/elements.h"

namespace tonvika {

BannerRotator::BannerRotator(rt::Runtime& runtime, const AppState& state, rt::Sprite& banner,
                             BannerLayout layout)
    : runtime_(runtime),
      state_(state),
      banner_(banner),
      layout_(std::move(layout)),
      chamada_(element<rt::TextField>(banner, layout_.chamada)),
      titulo_(element<rt::TextField>(banner, layout_.titulo)),
      descricao_(element<rt::TextField>(banner, layout_.descricao)),
      timer_(runtime.schedulerPtr(), tempo_troca, [this] {
        // Ticks run from construction on, so until a list with records is in they must do nothing:
        // at() in fetchPicture would throw on an empty list.
        if (!banners.empty()) fetchPicture();
      }) {
  listRequest_ = runtime_.http().get(net::bannerListUrl(state_),
                                     {[this](const rt::HttpResponse& r) { onListArrived(r.body); },
                                      [](const rt::HttpFailure&) {}});  // no list: the artwork's texts stay
  timer_.start();
  touchListener_ = element(banner_, layout_.touchArea).addListener(rt::EventType::TouchDown,
                                                                  [this](rt::Event&) { onPressBanner(); });
}

void BannerRotator::onListArrived(const std::string& body) {
  net::ListAnswer<net::BannerRecord> answer = net::readBannerList(body);
  if (answer.status != net::ListStatus::Records) return;  // as good as no list
  banners = std::move(answer.records);
  num_banners = static_cast<int>(banners.size());
  // The first picture does not wait for a tick. The timer is not restarted, so the next fetch can
  // follow in less than a full tempo_troca.
  if (!banners.empty()) fetchPicture();
}

void BannerRotator::fetchPicture() {
  // Finished requests are dropped first, or the vector would grow with every tick.
  pictureRequests_.erase(std::remove_if(pictureRequests_.begin(), pictureRequests_.end(),
                                        [](const rt::HttpRequest& r) { return !r.pending(); }),
                         pictureRequests_.end());
  const net::BannerRecord& record = banners.at(static_cast<std::size_t>(num_ref_banner));
  // A picture that cannot be fetched changes nothing: the next tick asks for it again.
  std::string url = net::bannerPictureUrl(state_, record.nome_img);
  if (url.empty()) return;
  pictureRequests_.push_back(rt::loadPicture(runtime_.http(), runtime_.pictures(), url,
                                             [this](rt::PicturePtr p) { showPicture(std::move(p)); },
                                             [](const rt::HttpFailure&) {}));
}

void BannerRotator::showPicture(rt::PicturePtr picture) {
  auto bitmap = std::make_shared<rt::Bitmap>(std::move(picture));
  bitmap->setSmoothing(true);
  bitmap->setMouseEnabled(false);  // touches go through to the touch area below
  bitmap->setY(layout_.pictureY);
  banner_.addChild(bitmap);
  // The old picture goes only after the new one is in place; the first time there is none.
  if (shownPicture_) banner_.removeChild(shownPicture_.get());
  shownPicture_ = std::move(bitmap);

  const net::BannerRecord& record = banners.at(static_cast<std::size_t>(num_ref_banner));
  chamada_.setText(record.chamada);
  titulo_.setText(record.titulo);
  descricao_.setText(record.descricao);
  banner_ref_link = record.link;
  // With three banners the index runs 0, 1, 2, 0; a single banner stays at 0 and is fetched again
  // on each tick.
  num_ref_banner = num_ref_banner + 1 == num_banners ? 0 : num_ref_banner + 1;
}

// Only web addresses go to the browser: a link from the server must not open anything else.
void BannerRotator::onPressBanner() {
  if (banner_ref_link.empty() || !rt::isWebAddress(banner_ref_link)) return;
  runtime_.device().openUrl(banner_ref_link);
}

}  // namespace tonvika
