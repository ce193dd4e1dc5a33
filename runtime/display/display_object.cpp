#include "runtime/display/display.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "runtime/display/stage.h"

namespace rt {

// ---- ListenerHandle --------------------------------------------------------------------

ListenerHandle::ListenerHandle(ListenerHandle&& other) noexcept
    : holder_(std::move(other.holder_)), id_(other.id_) {
  other.id_ = 0;
}

ListenerHandle& ListenerHandle::operator=(ListenerHandle&& other) noexcept {
  if (this != &other) {
    remove();
    holder_ = std::move(other.holder_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

void ListenerHandle::remove() {
  if (auto holder = holder_.lock()) holder->removeListener(id_);
  holder_.reset();
  id_ = 0;
}

// ---- DisplayObject ---------------------------------------------------------------------

double DisplayObject::width() const { return clippedContentBounds().width * std::abs(scaleX_); }
double DisplayObject::height() const { return clippedContentBounds().height * std::abs(scaleY_); }

// Only the scale of that direction changes; an object without content cannot be sized.
void DisplayObject::setWidth(double w) {
  double content = clippedContentBounds().width;
  if (content > 0) setScaleX(std::copysign(w / content, scaleX_));
}

void DisplayObject::setHeight(double h) {
  double content = clippedContentBounds().height;
  if (content > 0) setScaleY(std::copysign(h / content, scaleY_));
}

double DisplayObject::property(Property p) const {
  switch (p) {
    case Property::X: return x_;
    case Property::Y: return y_;
    case Property::ScaleX: return scaleX_;
    case Property::ScaleY: return scaleY_;
    case Property::Alpha: return alpha_;
    case Property::Width: return width();
    case Property::Height: return height();
  }
  return 0;
}

void DisplayObject::setProperty(Property p, double value) {
  switch (p) {
    case Property::X: setX(value); break;
    case Property::Y: setY(value); break;
    case Property::ScaleX: setScaleX(value); break;
    case Property::ScaleY: setScaleY(value); break;
    case Property::Alpha: setAlpha(value); break;
    case Property::Width: setWidth(value); break;
    case Property::Height: setHeight(value); break;
  }
}

Rect DisplayObject::clippedContentBounds() const {
  Rect content = contentBounds();
  return clip_ ? intersect(content, *clip_) : content;
}

Rect DisplayObject::boundsIn(const DisplayObject* ancestor) const {
  return transformTo(ancestor).apply(clippedContentBounds());
}

Transform DisplayObject::transformTo(const DisplayObject* ancestor) const {
  if (ancestor == this) return {};
  Transform t = localTransform();
  for (const DisplayObject* p = parent_; p && p != ancestor; p = p->parent_) {
    t = p->localTransform().compose(t);
  }
  return t;
}

Stage* DisplayObject::stage() const {
  const DisplayObject* root = this;
  while (root->parent_) root = root->parent_;
  return dynamic_cast<Stage*>(const_cast<DisplayObject*>(root));
}

void DisplayObject::markChanged() {
  if (Stage* s = stage()) s->markChanged();
}

void DisplayObject::setClip(std::optional<Rect> clip) {
  clip_ = clip;
  markChanged();
}

void DisplayObject::setGlow(std::optional<GlowFilter> glow) {
  glow_ = glow;
  markChanged();
}

bool DisplayObject::shownOnStage() const {
  for (const DisplayObject* o = this; o; o = o->parent_) {
    if (!o->visible_) return false;
  }
  return onStage();
}

ListenerHandle DisplayObject::addListener(EventType type, Listener listener) {
  ListenerId id = nextListenerId();
  ListenerHandle handle = handleFor(id);
  listeners_.push_back({id, type, std::make_shared<Listener>(std::move(listener))});
  return handle;
}

ListenerHandle DisplayObject::handleFor(ListenerId id) {
  std::weak_ptr<DisplayObject> self = weak_from_this();
  if (self.expired()) throw std::logic_error("listeners need an object owned by a shared_ptr");
  return ListenerHandle(std::move(self), id);
}

void DisplayObject::removeListener(ListenerId id) { auto taken = takeEntry(listeners_, id); }

bool DisplayObject::hasListener(EventType type) const {
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [type](const Entry& e) { return e.type == type; });
}

void DisplayObject::dispatchHere(Event& event) {
  std::shared_ptr<DisplayObject> keepAlive = weak_from_this().lock();
  std::vector<Entry> snapshot;
  for (const Entry& e : listeners_) {
    if (e.type == event.type) snapshot.push_back(e);
  }
  for (const Entry& e : snapshot) {
    bool stillThere = std::any_of(listeners_.begin(), listeners_.end(),
                                  [&](const Entry& l) { return l.id == e.id; });
    if (stillThere) (*e.fn)(event);
  }
}

bool DisplayObject::clipAllows(Point global) const {
  return !clip_ || clip_->contains(globalToLocal(global));
}

bool DisplayObject::hitsContent(Point global) const {
  return visible_ && clipAllows(global) && contentBounds().contains(globalToLocal(global));
}

DisplayObject* DisplayObject::hitTest(Point global) {
  return mouseEnabled_ && hitsContent(global) ? this : nullptr;
}

DisplayObject* DisplayObject::findByName(std::string_view name) {
  return name_ == name ? this : nullptr;
}

// ---- Sprite ----------------------------------------------------------------------------

Sprite::~Sprite() {
  for (auto& child : children_) child->parent_ = nullptr;
}

DisplayObject& Sprite::addChild(DisplayObjectPtr child) {
  std::size_t end = children_.size();
  if (child && child->parent_ == this) end -= 1;
  return addChildAt(std::move(child), end);
}

DisplayObject& Sprite::addChildAt(DisplayObjectPtr child, std::size_t index) {
  if (!child) throw std::invalid_argument("addChild: no child");
  if (auto* asSprite = dynamic_cast<Sprite*>(child.get()); asSprite && asSprite->contains(this)) {
    throw std::invalid_argument("addChild: a container cannot hold itself or an ancestor");
  }
  if (child->parent_) child->parent_->removeChild(child.get());
  index = std::min(index, children_.size());
  child->parent_ = this;
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), child);
  markChanged();
  return *child;
}

DisplayObjectPtr Sprite::removeChild(DisplayObject* child) {
  auto index = childIndex(child);
  return index ? removeChildAt(*index) : nullptr;
}

DisplayObjectPtr Sprite::removeChildAt(std::size_t index) {
  if (index >= children_.size()) return nullptr;
  DisplayObjectPtr child = children_[index];
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  child->parent_ = nullptr;
  markChanged();
  return child;
}

void Sprite::removeChildren() {
  std::vector<DisplayObjectPtr> old;
  old.swap(children_);
  for (auto& child : old) child->parent_ = nullptr;
  if (!old.empty()) markChanged();
}

void Sprite::setChildIndex(DisplayObject* child, std::size_t index) {
  auto from = childIndex(child);
  if (!from) return;
  DisplayObjectPtr keep = children_[*from];
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(*from));
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  if (index != *from) markChanged();
}

std::optional<std::size_t> Sprite::childIndex(const DisplayObject* child) const {
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) return i;
  }
  return std::nullopt;
}

bool Sprite::contains(const DisplayObject* descendant) const {
  for (const DisplayObject* o = descendant; o; o = o->parent_) {
    if (o == this) return true;
  }
  return false;
}

DisplayObject* Sprite::childByName(std::string_view name) const {
  for (const auto& child : children_) {
    if (child->name() == name) return child.get();
  }
  return nullptr;
}

DisplayObject* Sprite::findDescendant(std::string_view name) const {
  for (const auto& child : children_) {
    if (DisplayObject* found = child->findByName(name)) return found;
  }
  return nullptr;
}

DisplayObject* Sprite::findByName(std::string_view name) {
  return this->name() == name ? this : findDescendant(name);
}

Rect Sprite::contentBounds() const {
  Rect bounds;
  for (const auto& child : children_) {
    if (child->visible()) bounds = unite(bounds, child->boundsIn(this));
  }
  return bounds;
}

bool Sprite::hitsContent(Point global) const {
  if (!visible() || !clipAllows(global)) return false;
  return std::any_of(children_.begin(), children_.end(),
                     [global](const DisplayObjectPtr& c) { return c->hitsContent(global); });
}

DisplayObject* Sprite::hitTest(Point global) {
  if (!visible() || !clipAllows(global)) return nullptr;
  if (!mouseChildren_) return mouseEnabled() && hitsContent(global) ? this : nullptr;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (DisplayObject* hit = (*it)->hitTest(global)) return hit;
  }
  return nullptr;
}

// ---- Shape -----------------------------------------------------------------------------

void Shape::fillRect(Rect r, Color c, double alpha) {
  primitives_.push_back({Primitive::Kind::Rect, r, 0, c, alpha});
  markChanged();
}

void Shape::fillRoundRect(Rect r, double radius, Color c, double alpha) {
  primitives_.push_back({Primitive::Kind::RoundRect, r, radius, c, alpha});
  markChanged();
}

void Shape::fillCircle(Point centre, double radius, Color c, double alpha) {
  Rect square{centre.x - radius, centre.y - radius, 2 * radius, 2 * radius};
  primitives_.push_back({Primitive::Kind::Circle, square, radius, c, alpha});
  markChanged();
}

void Shape::clear() {
  if (primitives_.empty()) return;
  primitives_.clear();
  markChanged();
}

Rect Shape::contentBounds() const {
  Rect bounds;
  for (const auto& p : primitives_) bounds = unite(bounds, p.rect);
  return bounds;
}

namespace {

bool insideRoundRect(const Rect& r, double radius, Point p) {
  if (!r.contains(p)) return false;
  radius = std::min({radius, r.width / 2, r.height / 2});
  // Only the four corner squares can lie outside the rounded outline.
  double cx = std::clamp(p.x, r.x + radius, r.right() - radius);
  double cy = std::clamp(p.y, r.y + radius, r.bottom() - radius);
  double dx = p.x - cx, dy = p.y - cy;
  return dx * dx + dy * dy <= radius * radius;
}

bool insidePrimitive(const Shape::Primitive& prim, Point p) {
  switch (prim.kind) {
    case Shape::Primitive::Kind::Rect: return prim.rect.contains(p);
    case Shape::Primitive::Kind::RoundRect: return insideRoundRect(prim.rect, prim.radius, p);
    case Shape::Primitive::Kind::Circle: {
      double dx = p.x - (prim.rect.x + prim.radius), dy = p.y - (prim.rect.y + prim.radius);
      return dx * dx + dy * dy <= prim.radius * prim.radius;
    }
  }
  return false;
}

}  // namespace

bool Shape::hitsContent(Point global) const {
  if (!visible() || !clipAllows(global)) return false;
  Point local = globalToLocal(global);
  return std::any_of(primitives_.begin(), primitives_.end(),
                     [local](const Primitive& p) { return insidePrimitive(p, local); });
}

// ---- Bitmap ----------------------------------------------------------------------------

void Bitmap::setPicture(PicturePtr picture) {
  picture_ = std::move(picture);
  vectorPath_.clear();
  contentWidth_ = picture_ ? picture_->width : 0;
  contentHeight_ = picture_ ? picture_->height : 0;
  markChanged();
}

void Bitmap::setVector(std::string path, double designWidth, double designHeight) {
  picture_.reset();
  vectorPath_ = std::move(path);
  contentWidth_ = designWidth;
  contentHeight_ = designHeight;
  markChanged();
}

// ---- TextField -------------------------------------------------------------------------

void TextField::setText(std::string utf8) {
  if (utf8 == text_) return;
  text_ = std::move(utf8);
  invalidate();
}

void TextField::setFormat(TextFormat f) {
  format_ = std::move(f);
  invalidate();
}

void TextField::setBox(double w, double h) {
  boxWidth_ = w;
  boxHeight_ = h;
  invalidate();
}

double TextField::boxHeight() const { return autoSize_ ? layout().height : boxHeight_; }

void TextField::setWordWrap(bool on) {
  wordWrap_ = on;
  invalidate();
}

void TextField::setMultiline(bool on) {
  multiline_ = on;
  invalidate();
}

void TextField::setAutoSize(bool on) {
  autoSize_ = on;
  invalidate();
}

void TextField::setEditable(bool on) {
  if (editable_ == on) return;
  editable_ = on;
  invalidate();  // what the box shows depends on it
}

// A field that grows with its text shows all of it; a fixed box shows the lines that start in it.
double TextField::shownHeight() const { return autoSize_ ? std::numeric_limits<double>::infinity() : boxHeight_; }

const TextLayout& TextField::layout() const {
  if (!layoutValid_) {
    layout_ = layoutText(*engine_, format_, text_, boxWidth_, wordWrap_, shownHeight());
    layoutValid_ = true;
  }
  return layout_;
}

const TextLayout& TextField::layoutDrawnAt(double aspect) const {
  constexpr double kSameAspect = 1e-6;
  if (std::abs(aspect - 1) < kSameAspect) return layout();
  if (std::abs(aspect - stretchedAspect_) >= kSameAspect) {
    stretchedLayout_ = layoutTextStretched(*engine_, format_, text_, boxWidth_, wordWrap_, aspect, shownHeight());
    stretchedAspect_ = aspect;
  }
  return stretchedLayout_;
}

const TextLayout& TextField::shownLayout(double aspect) const {
  const TextLayout& drawn = layoutDrawnAt(aspect);
  // Kept like the layouts: the painter asks for it and for the caret on every drawn frame.
  if (scrolledAspect_ != aspect) {
    scrolled_ = scrolledToEnd(drawn, aspect);
    scrolledAspect_ = aspect;
  }
  return scrolled_ ? *scrolled_ : drawn;
}

double TextField::caretWidth() const { return std::max(1.0, format_.size / 12); }

// The caret stands one unit after the text; the text ends where the caret still fits. Glyphs
// are measured at the drawn aspect and placed back in the field's units.
std::optional<TextLayout> TextField::scrolledToEnd(const TextLayout& drawn, double aspect) const {
  bool oneLine = editable_ && !multiline_ && drawn.lines.size() == 1 && !drawn.lines[0].runs.empty();
  double room = boxWidth_ - 1 - caretWidth();
  if (!oneLine) return std::nullopt;
  const TextLine& line = drawn.lines[0];
  if (line.runs.back().x + line.width <= room) return std::nullopt;
  std::string tail = text_.substr(tailStart(*engine_, format_, text_, room * aspect));
  TextLayout shown = drawn;
  double width = engine_->measure(format_, tail) / aspect;
  shown.lines[0].runs = {{std::move(tail), room - width, width}};
  shown.lines[0].width = width;
  shown.width = width;
  return shown;
}

Rect TextField::caretRect(double aspect) const {
  const TextLayout& shown = shownLayout(aspect);
  double x = format_.align == TextAlign::Center ? boxWidth_ / 2 : format_.align == TextAlign::Right ? boxWidth_ : 0;
  double y = 0;
  if (!shown.lines.empty()) {
    const TextLine& last = shown.lines.back();
    y = last.y;
    if (!last.runs.empty()) x = last.runs.back().x + last.runs.back().width;
  }
  return {x + 1, y, caretWidth(), engine_->metrics(format_).lineHeight};
}

void TextField::typeText(std::string_view utf8) {
  std::string typed;
  for (char c : utf8) {
    bool lineBreak = c == '\n' || c == '\r';
    if (!lineBreak || multiline_) typed += c;  // a single-line field takes no line breaks
  }
  if (typed.empty()) return;
  text_ += typed;
  invalidate();
  Event change;
  change.type = EventType::Change;
  change.target = change.currentTarget = this;
  dispatchHere(change);
}

void TextField::backspace() {
  if (text_.empty()) return;
  std::size_t cut = text_.size() - 1;
  // Step back over UTF-8 continuation bytes so a whole character goes.
  while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
  text_.erase(cut);
  invalidate();
  Event change;
  change.type = EventType::Change;
  change.target = change.currentTarget = this;
  dispatchHere(change);
}

// ---- MovieClip -------------------------------------------------------------------------

void MovieClip::setTotalFrames(int n) {
  totalFrames_ = std::max(1, n);
  if (currentFrame_ > totalFrames_) enterFrame(totalFrames_);
}

void MovieClip::gotoAndStop(int frame) {
  playing_ = false;
  enterFrame(std::clamp(frame, 1, totalFrames_));
}

void MovieClip::gotoAndPlay(int frame) {
  play();
  enterFrame(std::clamp(frame, 1, totalFrames_));
}

void MovieClip::advanceFrame() {
  if (!playing_ || totalFrames_ == 1) return;
  enterFrame(currentFrame_ == totalFrames_ ? 1 : currentFrame_ + 1);
}

void MovieClip::addTrack(Track track) {
  std::sort(track.keys.begin(), track.keys.end(),
            [](const Key& a, const Key& b) { return a.frame < b.frame; });
  tracks_.push_back(std::move(track));
  applyTracks();
}

void MovieClip::setFrameScript(int frame, std::function<void()> script) {
  scripts_[frame] = std::move(script);
}

// Entering the frame the clip already shows changes nothing and runs no script.
void MovieClip::enterFrame(int frame) {
  if (frame == currentFrame_) return;
  currentFrame_ = frame;
  markChanged();
  applyTracks();
  auto script = scripts_.find(frame);
  if (script == scripts_.end()) return;
  auto run = script->second;  // a copy: the script may replace or clear itself
  auto keepAlive = weak_from_this().lock();
  run();
}

namespace {

MovieClip::Key keyAt(const std::vector<MovieClip::Key>& keys, int frame) {
  if (frame <= keys.front().frame) return keys.front();
  if (frame >= keys.back().frame) return keys.back();
  auto next = std::upper_bound(keys.begin(), keys.end(), frame,
                               [](int f, const MovieClip::Key& k) { return f < k.frame; });
  const MovieClip::Key& b = *next;
  const MovieClip::Key& a = *(next - 1);
  double u = double(frame - a.frame) / double(b.frame - a.frame);
  return {frame, a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.alpha + (b.alpha - a.alpha) * u};
}

}  // namespace

void MovieClip::applyTracks() {
  for (const Track& track : tracks_) {
    auto child = track.child.lock();
    if (!child) continue;
    child->setVisible(currentFrame_ >= track.firstFrame && currentFrame_ <= track.lastFrame);
    if (track.keys.empty()) continue;
    Key k = keyAt(track.keys, currentFrame_);
    child->setX(k.x);
    child->setY(k.y);
    child->setAlpha(k.alpha);
  }
}

const char* propertyName(Property p) {
  switch (p) {
    case Property::X: return "x";
    case Property::Y: return "y";
    case Property::ScaleX: return "scaleX";
    case Property::ScaleY: return "scaleY";
    case Property::Alpha: return "alpha";
    case Property::Width: return "width";
    case Property::Height: return "height";
  }
  return "";
}

void PrintTo(Property value, std::ostream* out) { *out << propertyName(value); }

void PrintTo(EventType value, std::ostream* out) {
  switch (value) {
    case EventType::TouchDown: *out << "TouchDown"; return;
    case EventType::TouchUp: *out << "TouchUp"; return;
    case EventType::TouchMove: *out << "TouchMove"; return;
    case EventType::RollOut: *out << "RollOut"; return;
    case EventType::Wheel: *out << "Wheel"; return;
    case EventType::FocusIn: *out << "FocusIn"; return;
    case EventType::FocusOut: *out << "FocusOut"; return;
    case EventType::Change: *out << "Change"; return;
  }
  *out << "EventType(" << static_cast<int>(value) << ")";
}

}  // namespace rt
