// The display tree: containers, shapes, pictures, text fields and movie clips.
//
// Ownership: a container owns its children through shared_ptr; a child knows its parent by a
// plain pointer that the parent clears when it removes the child. Code that keeps an element
// beyond its screen's lifetime keeps a shared_ptr (or weak_ptr) to it.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/display/child_index.h"
#include "runtime/display/events.h"
#include "runtime/geometry.h"
#include "runtime/picture/picture.h"
#include "runtime/text/text.h"

namespace rt {

class Sprite;
class Stage;

struct GlowFilter {
  Color color = 0xFFFFFF;
  double alpha = 1;
  double blurX = 6;
  double blurY = 6;
  double strength = 2;
  int quality = 1;
};

// Numeric properties that slides and generic code can address by name.
enum class Property { X, Y, ScaleX, ScaleY, Alpha, Width, Height };
// "x", "scaleX", ...: the name a slide of the property goes by.
const char* propertyName(Property p);
class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  DisplayObject() = default;
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;
  virtual ~DisplayObject() = default;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  double x() const { return x_; }
  double y() const { return y_; }
  void setX(double x) { assign(x_, x); }
  void setY(double y) { assign(y_, y); }
  double scaleX() const { return scaleX_; }
  double scaleY() const { return scaleY_; }
  void setScaleX(double s) { assign(scaleX_, s); }
  void setScaleY(double s) { assign(scaleY_, s); }
  double alpha() const { return alpha_; }
  void setAlpha(double a) { assign(alpha_, a); }
  bool visible() const { return visible_; }
  void setVisible(bool v) { assign(visible_, v); }

  // Displayed size: content bounds (cut to the own clip) times own scale. Setting one
  // changes only that scale.
  double width() const;
  double height() const;
  void setWidth(double w);
  void setHeight(double h);

  double property(Property p) const;
  void setProperty(Property p, double value);

  // Bounds of the content (children included) in own coordinates, before own transform.
  virtual Rect contentBounds() const = 0;
  // Bounds of everything under this object, hidden or not and before any clip, in own
  // coordinates: where its artwork lies when it is shown (or slides in).
  virtual Rect extentBounds() const { return contentBounds(); }
  // Whether something of this object that shows is drawn outside its bounds (a glow's halo).
  virtual bool drawsOutsideBounds() const { return glow_.has_value(); }
  // Content bounds cut to the own clip rectangle: what of this object can show.
  Rect clippedContentBounds() const;
  // Bounds in the space of `ancestor` (nullptr: the stage / global space).
  Rect boundsIn(const DisplayObject* ancestor) const;
  Transform localTransform() const { return {scaleX_, scaleY_, x_, y_}; }
  // From own coordinates to `ancestor`'s (nullptr: global).
  Transform transformTo(const DisplayObject* ancestor) const;
  Point localToGlobal(Point p) const { return transformTo(nullptr).apply(p); }
  Point globalToLocal(Point p) const { return transformTo(nullptr).invert(p); }

  Sprite* parent() const { return parent_; }
  Stage* stage() const;  // the stage this object is on, or nullptr
  bool onStage() const { return stage() != nullptr; }
  // Visible itself and through all its ancestors, and on stage.
  bool shownOnStage() const;

  bool mouseEnabled() const { return mouseEnabled_; }
  void setMouseEnabled(bool on) { mouseEnabled_ = on; }

  // A rectangle in own coordinates outside which nothing of this object is drawn or hit.
  const std::optional<Rect>& clip() const { return clip_; }
  void setClip(std::optional<Rect> clip);

  const std::optional<GlowFilter>& glow() const { return glow_; }
  void setGlow(std::optional<GlowFilter> glow);

  // The listener stays until its handle goes. The object must be owned by a shared_ptr.
  [[nodiscard]] ListenerHandle addListener(EventType type, Listener listener);
  bool hasListener(EventType type) const;
  // Runs this object's listeners of event.type (those present when it started and still
  // present when their turn comes). A listener may add or remove listeners, and remove this
  // object from the tree: it stays alive until its listeners have run.
  void dispatchHere(Event& event);

  // Topmost object under the point (global coordinates) that takes touches, or nullptr.
  // Objects that are hidden or have mouseEnabled off let touches through to what lies below.
  DisplayObject* hitTest(Point global) { return hitTestLocal(globalToLocal(global)); }
  // Whether the point (global coordinates) falls on drawn content of this object, whatever
  // takes the touch: hidden objects and points outside a clip rectangle never do.
  bool hitsContent(Point global) const { return coversLocal(globalToLocal(global)); }

  // This object if it is named `name`, else the first descendant (depth-first, stacking
  // order) with that name, else nullptr.
  virtual DisplayObject* findByName(std::string_view name);
  std::shared_ptr<DisplayObject> self() { return shared_from_this(); }

 protected:
  // hitTest and hitsContent with the point in own coordinates: the walk down a tree carries
  // the point from parent to child, one step each, instead of from the stage to every object.
  virtual DisplayObject* hitTestLocal(Point local);
  virtual bool coversLocal(Point local) const;
  bool clipAllowsLocal(Point local) const { return !clip_ || clip_->contains(local); }
  // Something that shows has changed: the containers above forget their cached bounds, and
  // the stage this object is on draws its next frame.
  void markChanged();
  // The object moved, scaled, faded, showed or hid, or draws otherwise: what it holds is as it
  // was, so only the containers above forget their cached bounds.
  void markPlaced();
  template <class T>
  void assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    markPlaced();
  }
  // A new id for a listener of this object, and the handle that removes it again through
  // removeListener; the stage's own listener lists share these ids.
  ListenerId nextListenerId() { return nextListenerId_++; }
  ListenerId lastListenerId() const { return nextListenerId_ - 1; }  // the newest so far
  ListenerHandle handleFor(ListenerId id);
  virtual void removeListener(ListenerId id);
  // Takes the entry with `id` out of `entries`. The caller lets it go once the list is whole
  // again: a listener's captures may hold handles whose removal comes back to the list.
  template <class ListEntry>
  static std::optional<ListEntry> takeEntry(std::vector<ListEntry>& entries, ListenerId id) {
    auto found = std::find_if(entries.begin(), entries.end(),
                              [id](const ListEntry& e) { return e.id == id; });
    if (found == entries.end()) return std::nullopt;
    std::optional<ListEntry> taken(std::move(*found));
    entries.erase(found);
    return taken;
  }

 private:
  friend class Sprite;
  friend class ListenerHandle;
  std::string name_;
  double x_ = 0, y_ = 0, scaleX_ = 1, scaleY_ = 1, alpha_ = 1;
  bool visible_ = true;
  bool mouseEnabled_ = true;
  std::optional<Rect> clip_;
  std::optional<GlowFilter> glow_;
  Sprite* parent_ = nullptr;
  struct Entry {
    ListenerId id;
    EventType type;
    std::shared_ptr<Listener> fn;  // shared so that a running listener survives its removal
  };
  std::vector<Entry> listeners_;
  ListenerId nextListenerId_ = 1;
};

using DisplayObjectPtr = std::shared_ptr<DisplayObject>;

class Sprite : public DisplayObject {
 public:
  ~Sprite() override;

  // Adding a child that has a parent moves it.
  DisplayObject& addChild(DisplayObjectPtr child);
  DisplayObject& addChildAt(DisplayObjectPtr child, std::size_t index);
  // Returns the removed child (still alive while the caller holds it), or nullptr.
  DisplayObjectPtr removeChild(DisplayObject* child);
  DisplayObjectPtr removeChildAt(std::size_t index);
  void removeChildren();
  void setChildIndex(DisplayObject* child, std::size_t index);
  std::optional<std::size_t> childIndex(const DisplayObject* child) const;
  bool contains(const DisplayObject* descendant) const;

  std::size_t numChildren() const { return children_.size(); }
  DisplayObject* childAt(std::size_t i) const { return children_.at(i).get(); }
  const std::vector<DisplayObjectPtr>& children() const { return children_; }
  // Children from first to last, in stacking order.
  struct Children {
    std::vector<DisplayObjectPtr>::const_iterator first, last;
    auto begin() const { return first; }
    auto end() const { return last; }
  };
  // The children that may meet `area` (in this sprite's coordinates), in stacking order: among
  // them every visible child whose clipped bounds meet it. Of a long row or column (a list's
  // items) only those near the area, found without visiting the others.
  Children childrenNear(const Rect& area) const;
  // The same by the children's extent bounds, hidden children included.
  Children extentsNear(const Rect& area) const;
  DisplayObject* childByName(std::string_view name) const;  // direct children only
  // The first descendant (depth-first, stacking order, this sprite itself excluded) named
  // `name`, or nullptr.
  DisplayObject* findDescendant(std::string_view name) const;

  // With mouseChildren off, a touch on any child targets this sprite itself.
  bool mouseChildren() const { return mouseChildren_; }
  void setMouseChildren(bool on) { mouseChildren_ = on; }

  // Visible children only: hidden children take no room. Cached until something under the
  // sprite changes.
  Rect contentBounds() const override;
  Rect extentBounds() const override;
  bool drawsOutsideBounds() const override;
  DisplayObject* findByName(std::string_view name) override;

  template <class T>
  T* find(std::string_view name) {
    return dynamic_cast<T*>(findByName(name));
  }

 protected:
  DisplayObject* hitTestLocal(Point local) override;
  bool coversLocal(Point local) const override;

 private:
  friend class DisplayObject;
  struct Bounds {
    Rect shown;            // contentBounds
    Rect extent;           // extentBounds
    bool outside = false;  // drawsOutsideBounds, for the children
    // Made when first asked for, by childrenNear and extentsNear.
    std::optional<ChildIndex> shownIndex, extentIndex;
  };
  // Fewer children than this are simply all visited.
  static constexpr std::size_t kIndexedChildren = 16;
  const Bounds& bounds() const;
  Children near(const ChildIndex& index, const Rect& area) const;
  std::vector<DisplayObjectPtr> children_;
  bool mouseChildren_ = true;
  mutable std::optional<Bounds> bounds_;  // forgotten by markChanged below and here
};

// Filled primitives drawn in order.
class Shape : public DisplayObject {
 public:
  struct Primitive {
    enum class Kind { Rect, RoundRect, Circle } kind = Kind::Rect;
    Rect rect;          // circle: its bounding square
    double radius = 0;  // corner radius of RoundRect
    Color color = 0;
    double alpha = 1;
  };

  void fillRect(Rect r, Color c, double alpha = 1);
  void fillRoundRect(Rect r, double radius, Color c, double alpha = 1);
  void fillCircle(Point centre, double radius, Color c, double alpha = 1);
  void clear();
  const std::vector<Primitive>& primitives() const { return primitives_; }

  Rect contentBounds() const override;

 protected:
  bool coversLocal(Point local) const override;

 private:
  std::vector<Primitive> primitives_;
};

// A picture: decoded pixels, or a vector artwork file that the renderer rasterises at the
// displayed scale. Its content size is the picture's pixel size or the artwork's design size.
class Bitmap : public DisplayObject {
 public:
  Bitmap() = default;
  explicit Bitmap(PicturePtr picture) { setPicture(std::move(picture)); }

  void setPicture(PicturePtr picture);
  // `path` is relative to the asset folder's art/ directory.
  void setVector(std::string path, double designWidth, double designHeight);
  const PicturePtr& picture() const { return picture_; }
  const std::string& vectorPath() const { return vectorPath_; }
  bool smoothing() const { return smoothing_; }
  void setSmoothing(bool on) { assign(smoothing_, on); }

  Rect contentBounds() const override { return {0, 0, contentWidth_, contentHeight_}; }

 private:
  PicturePtr picture_;
  std::string vectorPath_;
  double contentWidth_ = 0, contentHeight_ = 0;
  bool smoothing_ = false;
};

// Text in a box. The box is boxWidth x boxHeight in own coordinates; with autoSize the box
// height follows the laid-out text.
class TextField : public DisplayObject {
 public:
  explicit TextField(TextEnginePtr engine) : engine_(std::move(engine)) {}

  const std::string& text() const { return text_; }
  void setText(std::string utf8);
  const TextFormat& format() const { return format_; }
  void setFormat(TextFormat f);
  void setBox(double w, double h);
  double boxWidth() const { return boxWidth_; }
  double boxHeight() const;
  bool wordWrap() const { return wordWrap_; }
  void setWordWrap(bool on);
  bool multiline() const { return multiline_; }
  void setMultiline(bool on);
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool on);
  bool editable() const { return editable_; }
  void setEditable(bool on);

  const TextLayout& layout() const;  // cached until text, format or box change
  // The layout as drawn `aspect` times as wide as high (see layoutTextStretched); the last one
  // asked for is cached like layout().
  const TextLayout& layoutDrawnAt(double aspect) const;
  // What the box shows when drawn `aspect` times as wide as high: the layout as drawn, but for
  // an editable field on one line whose text runs past the box only the end of the text (where
  // typing goes) is laid out, ending where the caret still fits. Drawn clipped to the box.
  const TextLayout& shownLayout(double aspect = 1) const;
  // The caret after the last character shown, in the field's coordinates.
  Rect caretRect(double aspect = 1) const;
  const TextEngine& engine() const { return *engine_; }

  // Typing into an editable field (the stage routes text input and Backspace to the focused
  // field); each change sends a Change event.
  void typeText(std::string_view utf8);
  void backspace();

  Rect contentBounds() const override { return {0, 0, boxWidth_, boxHeight()}; }

 private:
  void invalidate() {
    layoutValid_ = false;
    stretchedAspect_ = 0;
    scrolledAspect_ = 0;
    markChanged();
  }
  double caretWidth() const;
  std::optional<TextLayout> scrolledToEnd(const TextLayout& drawn, double aspect) const;
  double shownHeight() const;
  TextEnginePtr engine_;
  std::string text_;
  TextFormat format_;
  double boxWidth_ = 100, boxHeight_ = 20;
  bool wordWrap_ = false, multiline_ = false, autoSize_ = false, editable_ = false;
  mutable TextLayout layout_;
  mutable std::optional<TextLayout> scrolled_;  // what shows of a field kept at its end
  mutable double scrolledAspect_ = 0;           // the aspect scrolled_ is for; 0: none
  mutable bool layoutValid_ = false;
  mutable TextLayout stretchedLayout_;
  mutable double stretchedAspect_ = 0;  // 0: none cached
};

// A container with numbered frames (1-based). On each frame change the tracks place their
// children; scripts attached to a frame run when the clip enters it. A playing clip advances
// one frame per display refresh, from the last frame back to the first.
class MovieClip : public Sprite {
 public:
  struct Key {
    int frame = 1;
    double x = 0, y = 0, alpha = 1;
  };
  // Where one child is on which frames: shown on [firstFrame, lastFrame]; placed by linear
  // interpolation between keys (none: left where it is).
  struct Track {
    std::weak_ptr<DisplayObject> child;
    int firstFrame = 1;
    int lastFrame = 1 << 30;
    std::vector<Key> keys;
  };

  void setTotalFrames(int n);
  int totalFrames() const { return totalFrames_; }
  int currentFrame() const { return currentFrame_; }
  bool playing() const { return playing_; }

  void gotoAndStop(int frame);
  void gotoAndPlay(int frame);
  void play();  // a clip that starts playing wants refreshes
  void stop() { playing_ = false; }
  // Called by the stage once per display refresh for clips on stage.
  void advanceFrame();

  void addTrack(Track track);
  void setFrameScript(int frame, std::function<void()> script);

 private:
  void enterFrame(int frame);
  void applyTracks();
  int totalFrames_ = 1;
  int currentFrame_ = 1;
  bool playing_ = false;
  std::vector<Track> tracks_;
  std::map<int, std::function<void()>> scripts_;
};

}  // namespace rt
