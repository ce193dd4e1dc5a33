#include "runtime/scroll/touch_scroller.h"

#include <algorithm>

#include "runtime/display/stage.h"
#include "runtime/scroll/scroll_motion.h"

namespace rt {

namespace {

// One wheel line, before the wheel speed: the height of a line of list text on the phone's
// screen, so that a notch at speed 2 moves the list by about two lines.
constexpr double kWheelLinePx = 40;

}  // namespace

// The view holds an invisible hit area the size of the visible area and the content. Behind
// the content the hit area is the virtual background: touches between and under the items
// land on it. During a drag it lies over the content, so the touch-up that ends the drag
// lands on the scroller and never on the item under the finger; the items hear a roll-out.
struct TouchScroller::Impl {
  Impl(std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Sprite> content,
       TouchScrollerSettings settings)
      : scheduler(std::move(scheduler)),
        content(std::move(content)),
        settings(settings),
        motion(settings.holdAreaPx) {}

  void build(double width, double height);
  void resize(double width, double height);
  void listen();
  void onTouchDown(const Event& e);
  void onTouchMove(const Event& e);
  void onTouchUp(Point stagePos);
  void onWheel(const Event& e);
  void watchContent();
  void glideOn();
  void followContent();
  void show();
  void placeHitArea();
  double fingerY(Point stagePos) const { return view->globalToLocal(stagePos).y; }

  std::shared_ptr<Scheduler> scheduler;
  std::shared_ptr<Sprite> content;
  TouchScrollerSettings settings;
  ScrollMotion motion;
  std::shared_ptr<Sprite> view = std::make_shared<Sprite>();
  std::shared_ptr<Shape> hitArea = std::make_shared<Shape>();
  double visibleHeight = 0;
  std::size_t contentChildren = 0;
  ListenerHandle downListener, moveListener, wheelListener, upListener;
  Subscription watch;  // items that came or went
  Subscription glide;  // refreshes while the content glides
};

void TouchScroller::Impl::build(double width, double height) {
  hitArea->setAlpha(0);  // hit, never drawn
  view->addChild(hitArea);
  view->addChild(content);
  resize(width, height);
  listen();
  watch = scheduler->watchFrames([this] { watchContent(); });
}

void TouchScroller::Impl::resize(double width, double height) {
  visibleHeight = height;
  view->setClip(Rect{0, 0, width, height});
  hitArea->clear();
  hitArea->fillRect({0, 0, width, height}, 0);
  followContent();
}

void TouchScroller::Impl::listen() {
  downListener = view->addListener(EventType::TouchDown, [this](Event& e) { onTouchDown(e); });
  moveListener = view->addListener(EventType::TouchMove, [this](Event& e) { onTouchMove(e); });
  wheelListener = view->addListener(EventType::Wheel, [this](Event& e) { onWheel(e); });
}

void TouchScroller::Impl::onTouchDown(const Event& e) {
  Stage* stage = view->stage();
  if (!settings.touchDrag || !stage) return;
  followContent();
  motion.press(fingerY(e.stagePos), scheduler->now());
  // The touch-up may land anywhere, outside the visible area too.
  upListener = stage->addTouchUpAnywhere([this](Point p) { onTouchUp(p); });
  show();
}

void TouchScroller::Impl::onTouchMove(const Event& e) {
  motion.move(fingerY(e.stagePos), scheduler->now());
  show();
}

void TouchScroller::Impl::onTouchUp(Point stagePos) {
  motion.release(fingerY(stagePos), scheduler->now());
  upListener.remove();
  show();
  if (motion.gliding()) glide = scheduler->onFrame([this] { glideOn(); });
}

void TouchScroller::Impl::onWheel(const Event& e) {
  followContent();
  motion.scrollBy(e.wheelLines * settings.wheelSpeed * kWheelLinePx);
  show();
}

// On each refresh: whether items came or went (a count, whatever the number of items); only
// then are the content's bounds measured again.
void TouchScroller::Impl::watchContent() {
  if (content->numChildren() != contentChildren) followContent();
}

void TouchScroller::Impl::glideOn() {
  motion.update(scheduler->now());
  show();
  if (!motion.gliding()) glide.cancel();
}

void TouchScroller::Impl::followContent() {
  contentChildren = content->numChildren();
  const double contentHeight = content->contentBounds().bottom() * content->scaleY();
  motion.setMaxPosition(contentHeight - visibleHeight);
  show();
}

void TouchScroller::Impl::show() {
  if (content->y() != -motion.position()) content->setY(-motion.position());
  placeHitArea();
}

void TouchScroller::Impl::placeHitArea() {
  const bool over = motion.dragging();
  hitArea->setVisible(over || settings.virtualBackground);
  const std::size_t index = over ? 1 : 0;
  if (view->childIndex(hitArea.get()) != index) view->setChildIndex(hitArea.get(), index);
}

TouchScroller::TouchScroller(std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Sprite> content,
                             double visibleWidth, double visibleHeight,
                             TouchScrollerSettings settings)
    : impl_(std::make_unique<Impl>(std::move(scheduler), std::move(content), settings)) {
  impl_->build(visibleWidth, visibleHeight);
}

TouchScroller::~TouchScroller() = default;

const std::shared_ptr<Sprite>& TouchScroller::view() const { return impl_->view; }

void TouchScroller::setVisibleSize(double width, double height) { impl_->resize(width, height); }

double TouchScroller::scrollPosition() const { return impl_->motion.position(); }

void TouchScroller::scrollTo(double position) {
  impl_->followContent();
  impl_->motion.jumpTo(position);
  impl_->show();
}

bool TouchScroller::moving() const { return impl_->motion.moving(); }

}  // namespace rt
