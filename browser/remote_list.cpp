#include "browser/remote_list.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "shell/elements.h"
#include "shell/scaling.h"

namespace tonvika {

namespace {

constexpr const char* kPanelSymbol = "listas_load_error_mc";
constexpr const char* kPanelLabel = "label_load_error";
constexpr double kThumbnailY = 4;

}  // namespace

bool isTap(double pressY, double releaseY, int tolerance) {
  auto cut = [](double v) { return static_cast<long>(std::trunc(v)); };
  long press = cut(pressY);
  return press <= cut(releaseY + tolerance) && press >= cut(releaseY - tolerance);
}

RemoteList::RemoteList(rt::Runtime& runtime, AppState& state, ListSettings settings)
    : runtime_(runtime),
      appState_(state),
      settings_(std::move(settings)),
      holder_(namedSprite(settings_.holder)),
      items_(namedSprite(settings_.itemContainer)),
      panel_(runtime.art().make(kPanelSymbol)),
      label_(element<rt::TextField>(*panel_, kPanelLabel)),
      thumbnails_(runtime) {
  panel_->setName(settings_.loadingPanel);
  label_.setName(settings_.label);
  label_.setY(settings_.labelY);
  label_.setText(kLoading);
  resizeMe(*panel_, state.ref_screenResolutionX);
  holder_->addChild(items_);
  holder_->addChild(panel_);
  panel_->setMouseChildren(false);
  retryPress_ =
      panel_->addListener(rt::EventType::TouchDown, [this](rt::Event&) { onPressRetry(); });
  if (settings_.build == BuildOrder::Chained)
    thumbnailFrames_ = runtime_.scheduler().watchFrames([this] { keepThumbnailsNear(); });
}

RemoteList::~RemoteList() = default;

rt::MovieClip* RemoteList::item(std::size_t index) const {
  return index < built_.size() ? built_[index].item.get() : nullptr;
}

void RemoteList::request(const std::string& url) {
  rt::HttpCallbacks callbacks;
  callbacks.onComplete = [this](const rt::HttpResponse& r) { onAnswer(r.body); };
  callbacks.onFailure = [this](const rt::HttpFailure&) { onFailure(); };
  // Replacing the requests cancels the earlier ones: their answers never arrive here.
  thumbnailRequest_.cancel();
  listUrl_ = url;
  readingOn_.cancel();
  nextSlice_.cancel();
  listRequest_ = runtime_.http().get(url, std::move(callbacks));
}

// A failed list has built nothing: the same request again, the loading text meanwhile.
void RemoteList::onPressRetry() {
  if (state_ != ListState::Failed) return;
  showText(kLoading, ListState::Loading);
  request(listUrl_);
}

// removeAllChildren of the item container, then the request, then the loading state.
void RemoteList::rebuild(const std::string& url) {
  items_->removeChildren();
  built_.clear();
  thumbnails_.clear();
  listeners_.clear();
  buildIndex_ = 0;
  request(url);
  nextY_ = 0;
  items_->setVisible(false);
  showText(kLoading, ListState::Loading);
}

void RemoteList::dropAnswers() {
  listRequest_.cancel();
  thumbnailRequest_.cancel();
  readingOn_.cancel();
  nextSlice_.cancel();
}

void RemoteList::onAnswer(const std::string& body) {
  startReading(body);
  readAnswer();
}

// A long answer goes on at the next display refresh.
void RemoteList::readAnswer() {
  const std::optional<Reading> reading = readOn(net::kListReadMsPerTurn);
  if (!reading) {
    if (!readingOn_.active()) readingOn_ = runtime_.scheduler().onFrame([this] { readAnswer(); });
    return;
  }
  readingOn_.cancel();
  useAnswer(*reading);
}

void RemoteList::useAnswer(const Reading& reading) {
  // An answer that is no list at all would otherwise say "loading" for ever.
  if (reading.status != net::ListStatus::Records) {
    onFailure();
    return;
  }
  if (reading.length > recordCount()) {
    std::cerr << "tonvika: " << settings_.holder << " shows the first " << recordCount() << " of "
              << reading.length << " records\n";
  }
  nextY_ = 0;
  buildIndex_ = 0;
  if (settings_.build == BuildOrder::Loop) {
    buildLoop();
  } else if (recordCount() > 0) {
    startItem();
  } else {
    items_->setVisible(false);
    showText(settings_.emptyText, ListState::Empty);
    settled();
  }
}

void RemoteList::settled() {
  if (onSettled_) onSettled_();
}

void RemoteList::onFailure() {
  showText(kNoConnection, ListState::Failed);
  settled();
}

void RemoteList::startItem() {
  built_.push_back(makeItem());
  std::string url = thumbnailUrl(buildIndex_);
  rt::HttpCallbacks callbacks;
  callbacks.maxBytes = rt::kPictureAnswerLimit;
  // A thumbnail that cannot be had leaves its item without a picture; the list goes on.
  callbacks.onComplete = [this, url](const rt::HttpResponse& r) { completeItem(url, r.body); };
  callbacks.onFailure = [this](const rt::HttpFailure&) { completeItem({}, {}); };
  thumbnailRequest_ = runtime_.http().get(url, std::move(callbacks));
}

// Bytes that are no picture leave the item without one, as a failed thumbnail does.
void RemoteList::completeItem(const std::string& url, std::string picture) {
  Built& built = built_.back();
  const bool pictured =
      !picture.empty() && thumbnails_.add(*built.item, kThumbnailY, url, std::move(picture));
  finishItem(built);
  if (pictured) {
    const double top = built.container->y();
    thumbnails_.placeLast(top, top + built.container->height());
  }
  // The list shows and scrolls from its first item on; the others come in under it.
  if (built_.size() == 1) {
    showItems();
    setUpScrollerOnce();
  }
  keepThumbnailsNear();
  if (++buildIndex_ < recordCount()) {
    startItem();
    return;
  }
  settled();
}

// Thumbnails still to decode keep the frames coming; otherwise the frames that come anyway
// (a scroll, an item added) are enough.
void RemoteList::keepThumbnailsNear() {
  const double top = scroller_ ? scroller_->scrollPosition() : 0;
  const bool waiting = thumbnails_.keepNear(top, top + settings_.visibleHeight);
  if (waiting == thumbnailsWaiting_) return;
  thumbnailsWaiting_ = waiting;
  rt::Scheduler& scheduler = runtime_.scheduler();
  auto keep = [this] { keepThumbnailsNear(); };
  thumbnailFrames_ = waiting ? scheduler.onFrame(keep) : scheduler.watchFrames(keep);
}

// A slice of items per turn; a longer list goes on at the next display refresh.
void RemoteList::buildLoop() {
  const std::size_t sliceEnd = std::min(recordCount(), buildIndex_ + kItemsPerTurn);
  for (; buildIndex_ < sliceEnd; ++buildIndex_) {
    built_.push_back(makeItem());
    finishItem(built_.back());
  }
  if (buildIndex_ < recordCount()) {
    if (!nextSlice_.active()) nextSlice_ = runtime_.scheduler().onFrame([this] { buildLoop(); });
    return;
  }
  nextSlice_.cancel();
  if (recordCount() > 0) {
    showItems();
  } else {
    showText(settings_.emptyText, ListState::Empty);
  }
  if (recordCount() > 0 || settings_.scrollerWhenEmpty) setUpScrollerOnce();
  settled();
}

// A hidden container at the next place, holding a new drawn item that takes touches whole.
RemoteList::Built RemoteList::makeItem() {
  Built built{std::make_shared<rt::Sprite>(), runtime_.art().make(settings_.itemSymbol)};
  built.container->setVisible(false);
  built.container->setY(nextY_);
  built.item->setMouseChildren(false);
  built.container->addChild(built.item);
  items_->addChild(built.container);
  return built;
}

void RemoteList::finishItem(Built& built) {
  std::size_t index = built_.size() - 1;
  fill(*built.item, index);
  bindTouches(*built.item, index);
  resizeMe(*built.container, appState_.ref_screenResolutionX);
  built.container->setVisible(true);
  nextY_ += built.container->height() + appState_.ref_screenResolutionY / settings_.gapDivisor;
}

void RemoteList::bindTouches(rt::MovieClip& item, std::size_t index) {
  if (settings_.tapTolerance) {
    listeners_.push_back(
        item.addListener(rt::EventType::TouchDown, [this](rt::Event& e) { onItemDown(e); }));
  }
  listeners_.push_back(item.addListener(rt::EventType::TouchUp,
                                        [this, index](rt::Event& e) { onItemUp(e, index); }));
}

void RemoteList::onItemDown(const rt::Event& event) { pressY_ = event.stagePos.y; }

// A touch-up that ends a scroll never gets here: the scroller takes it.
void RemoteList::onItemUp(const rt::Event& event, std::size_t index) {
  if (settings_.tapTolerance && !isTap(pressY_, event.stagePos.y, *settings_.tapTolerance)) return;
  if (onOpen_) onOpen_(index);
}

void RemoteList::showItems() {
  items_->setVisible(true);
  panel_->setVisible(false);
  state_ = ListState::Shown;
}

// The panel goes on top of the holder, over a scroller set up by an earlier answer, so that a
// touch on the connection text reaches it.
void RemoteList::showText(const std::string& text, ListState state) {
  label_.setText(text);
  holder_->addChild(panel_);
  panel_->setVisible(true);
  state_ = state;
}

// Once per portrait face (the flag goes back to 0 on the turn to the piano), or once per list. The
// scroller takes the item container into its view, which lies on top of the holder.
void RemoteList::setUpScrollerOnce() {
  double AppState::*flag = settings_.scrollerFlag;
  if (settings_.scrolling != Scrolling::TouchScroller || scroller_ ||
      (flag && appState_.*flag != 0))
    return;
  rt::TouchScrollerSettings scrolling = settings_.scrollerSettings;
  // A finger that moves less than the tap test allows is no scroll: its touch-up reaches the
  // item, and the tap test decides.
  if (settings_.tapTolerance) scrolling.holdAreaPx = *settings_.tapTolerance;
  scroller_ = std::make_unique<rt::TouchScroller>(runtime_.schedulerPtr(), items_,
                                                  appState_.ref_screenResolutionX,
                                                  settings_.visibleHeight, scrolling);
  holder_->addChild(scroller_->view());
  if (flag) appState_.*flag = 1;
}

}  // namespace tonvika
