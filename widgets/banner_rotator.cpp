#include "widgets/banner_rotator.h"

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
      timer_(runtime.schedulerPtr(), kChangeMs, [this] { onTick(); }) {
  listRequest_ = runtime_.http().get(net::bannerListUrl(state_),
                                     {[this](const rt::HttpResponse& r) { onListArrived(r.body); },
                                      // no list: the artwork's texts stay
                                      [](const rt::HttpFailure&) {}});
  timer_.start();
  rt::DisplayObject& touchArea = element(banner_, layout_.touchArea);
  pictureBox_ = touchArea.boundsIn(&banner_);
  pictureBox_.y += layout_.pictureY;
  pictureBox_.height -= layout_.pictureY;
  touchAreaPress_ =
      touchArea.addListener(rt::EventType::TouchDown, [this](rt::Event&) { onPressBanner(); });
}

void BannerRotator::onListArrived(const std::string& body) {
  listParse_.emplace(body);
  readList();
}

// A long list goes on at the next display refresh.
void BannerRotator::readList() {
  if (!listParse_->readFor(net::kListReadMsPerTurn)) {
    if (!readingOn_.active()) readingOn_ = runtime_.scheduler().onFrame([this] { readList(); });
    return;
  }
  readingOn_.cancel();
  net::ListAnswer<net::BannerRecord> answer = listParse_->take();
  listParse_.reset();
  if (answer.status != net::ListStatus::Records) return;  // as good as no list
  records_ = std::move(answer.records);
  if (!records_.empty()) fetchPicture();
}

std::string BannerRotator::pictureUrl(const net::BannerRecord& record) const {
  return record.nome_img.empty() ? std::string() : net::bannerPictureUrl(state_, record.nome_img);
}

// A tick while a picture is still on its way lets it arrive: it is shown with its own record.
// Otherwise each tick may go round the records once more: a server that is back shows the next
// banner on the beat.
void BannerRotator::onTick() {
  if (records_.empty() || pictureRequest_.pending()) return;
  failuresInARow_ = 0;
  fetchPicture();
}

void BannerRotator::fetchPicture() {
  if (pictureRequest_.pending() || failuresInARow_ >= recordCount()) return;
  // A record without a picture, or whose picture name is refused, is passed over.
  std::string url;
  while ((url = pictureUrl(records_.at(static_cast<std::size_t>(fetchIndex_)))).empty()) {
    if (!skipRecord()) return;
  }
  const int index = fetchIndex_;
  pictureRequest_ = rt::loadPicture(
      runtime_.http(), runtime_.pictures(), url,
      [this, index](rt::PicturePtr p) { showPicture(index, std::move(p)); },
      [this](const rt::HttpFailure&) {
        if (skipRecord()) fetchPicture();
      });
}

// A record whose picture cannot be had is passed over for the next one; after a whole round
// without a picture the banner waits for the next tick. Returns whether to go on.
bool BannerRotator::skipRecord() {
  ++failuresInARow_;
  fetchIndex_ = nextRecord(fetchIndex_);
  return failuresInARow_ < recordCount();
}

// The texts and the link are those of the record whose picture this is.
void BannerRotator::showPicture(int index, rt::PicturePtr picture) {
  auto bitmap = std::make_shared<rt::Bitmap>(std::move(picture));
  bitmap->setSmoothing(true);
  bitmap->setMouseEnabled(false);  // touches go through to the touch area below
  fitToBox(*bitmap);
  banner_.addChild(bitmap);
  if (shownPicture_) banner_.removeChild(shownPicture_.get());
  shownPicture_ = std::move(bitmap);

  const net::BannerRecord& record = records_.at(static_cast<std::size_t>(index));
  chamada_.setText(record.chamada);
  titulo_.setText(record.titulo);
  descricao_.setText(record.descricao);
  link_ = record.link;
  failuresInARow_ = 0;
  fetchIndex_ = nextRecord(index);
}

// Any picture fills the box: scaled to cover it with its aspect kept, centred, and cut to it.
void BannerRotator::fitToBox(rt::Bitmap& bitmap) const {
  const rt::Rect own = bitmap.contentBounds();
  if (own.empty() || pictureBox_.empty()) return;
  const double scale = std::max(pictureBox_.width / own.width, pictureBox_.height / own.height);
  bitmap.setScaleX(scale);
  bitmap.setScaleY(scale);
  bitmap.setX(pictureBox_.x + (pictureBox_.width - own.width * scale) / 2);
  bitmap.setY(pictureBox_.y + (pictureBox_.height - own.height * scale) / 2);
  bitmap.setClip(rt::Rect{(pictureBox_.x - bitmap.x()) / scale,
                          (pictureBox_.y - bitmap.y()) / scale, pictureBox_.width / scale,
                          pictureBox_.height / scale});
}

// Only web addresses go to the browser: a link from the server must not open anything else.
void BannerRotator::onPressBanner() {
  if (link_.empty() || !rt::isWebAddress(link_)) return;
  runtime_.device().openUrl(link_);
}

}  // namespace tonvika
