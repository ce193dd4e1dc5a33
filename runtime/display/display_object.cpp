/*
 * Implements the tree of display objects: placement and bounds, listeners, the child lists of
 * containers, and the content of shapes and bitmaps. Coordinates are carried up the tree by
 * composing each parent's local transform, while a container's bounds are gathered downwards from
 * its children and cached. Whatever alters an object ends in markChanged or markPlaced, which drop
 * the caches above it and tell the stage at the root, so a change that bypasses them leaves stale
 * bounds. Child lists and parent pointers are updated together, before that notice goes out.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "runtime/display/display.h"
#include "runtime/display/stage.h"

namespace rt {

// ---- DisplayObject ---------------------------------------------------------------------

double DisplayObject::width() const { return clippedContentBounds().width * std::abs(scaleX_); }
// The absolute value keeps the size positive for a mirrored object, whose scale is negative.
double DisplayObject::height() const { return clippedContentBounds().height * std::abs(scaleY_); }

// Only the scale of that direction changes; an object without content cannot be sized.
void DisplayObject::setWidth(double w) {
  double content = clippedContentBounds().width;
  // Dividing by the clipped width makes width() return w afterwards, and copysign keeps a mirrored
  // object mirrored: content 50 wide at scaleX -1, set to 100, gets scaleX -2. A negative w
  // therefore acts like its absolute value.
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
    // Measured through the clipped content, so unlike the plain fields above it may have to gather
    // the bounds of a whole subtree.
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
    // Width and ScaleX end in the same field, so of two writers driving both on one object the
    // later wins.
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

// Starts with the object's own transform and wraps each parent's around it, innermost first: an x
// of 10 inside a parent at x 100 with scale 2 comes out at 2 * 10 + 100 = 120. The ancestor's own
// transform is left out, since the result is in its coordinates. An ancestor that is not above
// this object is never met, and the result is then the global transform.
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
  // The root of a detached tree is some other object, for which the cast gives nullptr.
  return dynamic_cast<Stage*>(const_cast<DisplayObject*>(root));
}

void DisplayObject::markChanged() {
  // Only a container caches bounds of its own. They go here because the walk in markPlaced starts
  // at the parent and would leave them standing.
  if (auto* sprite = dynamic_cast<Sprite*>(this)) sprite->bounds_.reset();
  markPlaced();
}

// One walk up: the cached bounds of every container above go, and the root, when it is a
// stage, hears of the change. A list that scrolls keeps its items' bounds, and their index.
void DisplayObject::markPlaced() {
  // An object without a parent is its own root, so a stage that changes still notifies itself.
  DisplayObject* root = this;
  for (Sprite* p = parent_; p; p = p->parent_) {
    p->bounds_.reset();
    root = p;
  }
  if (auto* s = dynamic_cast<Stage*>(root)) s->markChanged();
}

void DisplayObject::setClip(std::optional<Rect> clip) {
  clip_ = clip;
  // Not compared with the old clip, so setting an equal one also drops the cached bounds and
  // notifies the stage.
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
  // Made before the entry is stored: if handleFor throws, the list is left as it was. Entries are
  // appended with growing ids, the order dispatchHere depends on.
  ListenerHandle handle = handleFor(id);
  listeners_.push_back({id, type, std::make_shared<Listener>(std::move(listener))});
  return handle;
}

ListenerHandle DisplayObject::handleFor(ListenerId id) {
  std::weak_ptr<DisplayObject> self = weak_from_this();
  // This also fires for a listener added in a constructor, because no shared_ptr owns the object
  // yet at that point.
  if (self.expired()) throw std::logic_error("listeners need an object owned by a shared_ptr");
  return ListenerHandle(std::move(self), id);
}

// The local holds the entry until the function ends, so the listener's captures are destroyed
// after the erase and may themselves call back into the list.
void DisplayObject::removeListener(ListenerId id) { auto taken = takeEntry(listeners_, id); }

bool DisplayObject::hasListener(EventType type) const {
  return std::any_of(listeners_.begin(), listeners_.end(),
                     [type](const Entry& e) { return e.type == type; });
}

// Without a copy of the list, so that a press reaches its listener with nothing allocated:
// the list is in the order of the ids, so each next listener is the first one after the last
// that ran, among those there when the dispatch began.
void DisplayObject::dispatchHere(Event& event) {
  // Empty for an object no shared_ptr owns, which then simply runs without this protection.
  std::shared_ptr<DisplayObject> keepAlive = weak_from_this().lock();
  // Listeners added during the dispatch get higher ids and wait for the next event. With ids 1, 2
  // and 3, if listener 1 removes 2 and adds 4, then 3 still runs and 4 does not.
  const ListenerId last = lastListenerId();
  for (ListenerId done = 0;;) {
    // Searched afresh on each round, because a listener may have changed the vector and left
    // earlier iterators invalid.
    auto next = std::find_if(listeners_.begin(), listeners_.end(), [&](const Entry& e) {
      return e.id > done && e.id <= last && e.type == event.type;
    });
    if (next == listeners_.end()) return;
    done = next->id;
    std::shared_ptr<Listener> fn = next->fn;  // survives its own removal while it runs
    (*fn)(event);
  }
}

DisplayObject* DisplayObject::findByName(std::string_view name) {
  return name_ == name ? this : nullptr;
}

// ---- Sprite ----------------------------------------------------------------------------

Sprite::~Sprite() {
  // A child may outlive its container when someone else holds it, and would otherwise point to a
  // destroyed parent.
  for (auto& child : children_) child->parent_ = nullptr;
}

DisplayObject& Sprite::addChild(DisplayObjectPtr child) {
  std::size_t end = children_.size();
  // A child already in this container is taken out before it is inserted again, so the last place
  // is one lower: of three children, moving one to the end means index 2.
  if (child && child->parent_ == this) end -= 1;
  return addChildAt(std::move(child), end);
}

DisplayObject& Sprite::addChildAt(DisplayObjectPtr child, std::size_t index) {
  if (!child) throw std::invalid_argument("addChild: no child");
  // contains() counts the sprite itself, so this refuses both self and ancestors. A cycle would
  // make every walk up the parents endless. Both checks come before any change, so a throw leaves
  // the tree untouched.
  if (auto* asSprite = dynamic_cast<Sprite*>(child.get()); asSprite && asSprite->contains(this)) {
    throw std::invalid_argument("addChild: a container cannot hold itself or an ancestor");
  }
  if (child->parent_) child->parent_->removeChild(child.get());
  // Limited only after the removal, which may have shortened this very list. The index thus refers
  // to the list without the child.
  index = std::min(index, children_.size());
  child->parent_ = this;
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), child);
  markChanged();
  // Done once the child is linked in, so the stage is given a subtree that already belongs to it.
  if (Stage* s = stage()) s->addPlayingUnder(*child);
  return *child;
}

DisplayObjectPtr Sprite::removeChild(DisplayObject* child) {
  auto index = childIndex(child);
  return index ? removeChildAt(*index) : nullptr;
}

DisplayObjectPtr Sprite::removeChildAt(std::size_t index) {
  if (index >= children_.size()) return nullptr;
  // Keeps the child alive past the erase, which may drop the last other reference to it.
  DisplayObjectPtr child = children_[index];
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  child->parent_ = nullptr;
  // Called on the container, since the child no longer has a parent to reach the stage through.
  markChanged();
  return child;
}

void Sprite::removeChildren() {
  std::vector<DisplayObjectPtr> old;
  // The list is already empty when the children are let go at the end of the function, so
  // destructors that come back to this sprite see no half-removed child.
  old.swap(children_);
  for (auto& child : old) child->parent_ = nullptr;
  if (!old.empty()) markChanged();
}

void Sprite::setChildIndex(DisplayObject* child, std::size_t index) {
  auto from = childIndex(child);
  if (!from) return;
  DisplayObjectPtr keep = children_[*from];
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(*from));
  // The index is the child's final place: moving B to 3 in A B C D first leaves A C D and then
  // gives A C D B. A larger index puts it last.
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
  // Walks up from the descendant, so the cost is its depth and not the size of this subtree. A
  // null descendant gives false.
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
    // Each child's whole subtree is searched before its next sibling, so a deep match under the
    // first child wins over a direct second child.
    if (DisplayObject* found = child->findByName(name)) return found;
  }
  return nullptr;
}

DisplayObject* Sprite::findByName(std::string_view name) {
  return this->name() == name ? this : findDescendant(name);
}

// A child container answers from its own cache, so after a change only the containers on the path
// to it are gathered again. The reference holds until the next markChanged or markPlaced that
// reaches this sprite.
const Sprite::Bounds& Sprite::bounds() const {
  if (bounds_) return *bounds_;
  Bounds b;
  for (const auto& child : children_) {
    Transform placed = child->localTransform();
    b.extent = unite(b.extent, placed.apply(child->extentBounds()));
    // The extent above counts hidden children and ignores clips; what follows describes only what
    // shows.
    if (!child->visible()) continue;
    b.shown = unite(b.shown, placed.apply(child->clippedContentBounds()));
    b.outside = b.outside || child->drawsOutsideBounds();
  }
  return bounds_.emplace(std::move(b));
}

namespace {

// Where each child's `box` (in its own coordinates; nothing: none) lies in its parent's.
template <class Box>
std::vector<std::optional<Rect>> placedBoxes(const std::vector<DisplayObjectPtr>& children,
                                             Box box) {
  // One entry per child, even for a child without a box, because the index hands back positions
  // that are used directly in the child list.
  std::vector<std::optional<Rect>> boxes;
  boxes.reserve(children.size());
  for (const auto& child : children) {
    std::optional<Rect> own = box(*child);
    boxes.push_back(own ? std::optional<Rect>(child->localTransform().apply(*own)) : own);
  }
  return boxes;
}

}  // namespace

Sprite::Children Sprite::near(const ChildIndex& index, const Rect& area) const {
  // The span excludes its end, as iterator pairs do. The iterators stay valid only until the child
  // list changes.
  const ChildIndex::Span span = index.near(area);
  return {children_.begin() + std::ptrdiff_t(span.first),
          children_.begin() + std::ptrdiff_t(span.last)};
}

Sprite::Children Sprite::childrenNear(const Rect& area) const {
  if (children_.size() < kIndexedChildren) return {children_.begin(), children_.end()};
  // Called for its effect: it fills bounds_, which is dereferenced next. The index is stored
  // inside the bounds, so any change that drops them drops the index too, and it never describes
  // old places.
  bounds();
  if (!bounds_->shownIndex)
    bounds_->shownIndex.emplace(
        placedBoxes(children_, [](const DisplayObject& child) -> std::optional<Rect> {
          if (!child.visible()) return std::nullopt;
          return child.clippedContentBounds();
        }));
  return near(*bounds_->shownIndex, area);
}

Sprite::Children Sprite::extentsNear(const Rect& area) const {
  if (children_.size() < kIndexedChildren) return {children_.begin(), children_.end()};
  // As in childrenNear, this makes sure bounds_ is filled. The two indexes are built separately,
  // so a caller of one does not pay for the other.
  bounds();
  if (!bounds_->extentIndex)
    bounds_->extentIndex.emplace(placedBoxes(
        children_, [](const DisplayObject& child) { return std::optional(child.extentBounds()); }));
  return near(*bounds_->extentIndex, area);
}

Rect Sprite::contentBounds() const { return bounds().shown; }
Rect Sprite::extentBounds() const { return bounds().extent; }
// The sprite's own glow is asked for directly, outside the cached part, which covers the children
// alone.
bool Sprite::drawsOutsideBounds() const { return glow().has_value() || bounds().outside; }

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
  // Stored as the bounding square, so bounds can be united from the rectangles without regard to
  // kind: centre 10,10 with radius 4 gives a square at 6,6 with sides of 8.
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

// ---- Bitmap ----------------------------------------------------------------------------

void Bitmap::setPicture(PicturePtr picture) {
  picture_ = std::move(picture);
  // Picture and vector path exclude each other, so setting one clears the other. A null picture
  // leaves a size of zero, and setWidth and setHeight then have no effect.
  vectorPath_.clear();
  contentWidth_ = picture_ ? picture_->width : 0;
  contentHeight_ = picture_ ? picture_->height : 0;
  markChanged();
}

void Bitmap::setVector(std::string path, double designWidth, double designHeight) {
  picture_.reset();
  vectorPath_ = std::move(path);
  // The size comes from the caller because the artwork file is not read here.
  contentWidth_ = designWidth;
  contentHeight_ = designHeight;
  markChanged();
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

}  // namespace rt
