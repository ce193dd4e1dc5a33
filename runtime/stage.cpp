/*
 * Routes touch, key and text input to the display tree and to listeners registered on the stage. A
 * touch is resolved to a chain from the hit object up to the root; touchDown remembers it in
 * underTouch_, touchMove compares it with the new chain while the touch is held, and touchUp
 * closes the gesture. Key and touch-up-anywhere listeners run from a copied list, with each id
 * looked up again before its call: one removed during the round is skipped, and one added waits
 * for the next.
 */
#include "runtime/stage.h"

#include <algorithm>

namespace rt {

namespace {

constexpr int kBackspace = 8;
constexpr int kEnter = 13;

// Null for an object that no shared_ptr owns, where shared_from_this would throw; chainAt leaves
// such an object out of the chain.
std::shared_ptr<DisplayObject> strongRef(DisplayObject* o) { return o->weak_from_this().lock(); }

bool inChain(const std::vector<std::shared_ptr<DisplayObject>>& chain, const DisplayObject* o) {
  return std::any_of(chain.begin(), chain.end(), [o](const auto& c) { return c.get() == o; });
}

}  // namespace

void Stage::resize(double width, double height) {
  width_ = width;
  height_ = height;
}

Stage::Chain Stage::chainAt(Point p) {
  DisplayObject* target = hitTest(p);
  if (!target) target = this;
  Chain chain;
  for (DisplayObject* o = target; o; o = o->parent()) {
    if (auto ref = strongRef(o)) chain.push_back(std::move(ref));
  }
  return chain;
}

// The path is fixed before the first listener runs: changes to the tree made by listeners
// do not change who hears this event, and everyone on the path stays alive until it ends.
void Stage::bubble(EventType type, Point p, const Chain& chain) {
  // front() on an empty vector is undefined, and the chain is empty when no object on the path is
  // owned by a shared_ptr.
  if (chain.empty()) return;
  Event event;
  event.type = type;
  event.stagePos = p;
  event.target = chain.front().get();
  for (const auto& object : chain) {
    event.currentTarget = object.get();
    event.localPos = object->globalToLocal(p);
    object->dispatchHere(event);
    if (event.propagationStopped) break;
  }
}

void Stage::touchDown(Point p) {
  held_ = true;
  lastTouch_ = p;
  Chain chain = chainAt(p);
  underTouch_.assign(chain.begin(), chain.end());
  auto* field = chain.empty() ? nullptr : dynamic_cast<TextField*>(chain.front().get());
  // Focus moves before the TouchDown bubbles, so touch listeners already see the new focus. Only
  // the innermost hit object counts: a hit on anything else clears the focus.
  setFocus(field && field->editable() ? field : nullptr);
  bubble(EventType::TouchDown, p, chain);
}

// Sends RollOut to the objects on the old path that are missing from the new one, without
// bubbling. From {button, panel, stage} to {panel, stage}, only button hears it.
void Stage::rollOutOfLeft(const Chain& now) {
  Chain left;
  for (const auto& weak : underTouch_) {
    auto object = weak.lock();
    if (object && object->stage() == this && !inChain(now, object.get())) left.push_back(object);
  }
  // Stored before any listener runs, so a nested touchMove compares against the new path and does
  // not repeat these RollOuts.
  underTouch_.assign(now.begin(), now.end());
  for (const auto& object : left) {
    Event event;
    event.type = EventType::RollOut;
    event.stagePos = lastTouch_;
    event.localPos = object->globalToLocal(lastTouch_);
    event.target = event.currentTarget = object.get();
    object->dispatchHere(event);
  }
}

void Stage::touchMove(Point p) {
  lastTouch_ = p;
  if (held_) rollOutOfLeft(chainAt(p));
}

void Stage::touchUp(Point p) {
  // Must run while held_ is still true: the final position can then cause RollOuts, which come
  // before the TouchUp.
  touchMove(p);
  held_ = false;
  underTouch_.clear();
  // Hit-tested again because RollOut listeners may have changed the tree.
  bubble(EventType::TouchUp, p, chainAt(p));
  std::vector<AnywhereEntry> snapshot = anywhere_;
  for (const auto& entry : snapshot) {
    bool stillThere = std::any_of(anywhere_.begin(), anywhere_.end(),
                                  [&](const AnywhereEntry& a) { return a.id == entry.id; });
    if (stillThere) entry.fn(p);
  }
}

ListenerId Stage::addTouchUpAnywhere(std::function<void(Point)> fn) {
  // One counter serves touch and key listeners, so an id passed to the wrong remove method matches
  // nothing.
  ListenerId id = nextId_++;
  anywhere_.push_back({id, std::move(fn)});
  return id;
}

void Stage::removeTouchUpAnywhere(ListenerId id) {
  anywhere_.erase(std::remove_if(anywhere_.begin(), anywhere_.end(),
                                 [id](const AnywhereEntry& a) { return a.id == id; }),
                  anywhere_.end());
}

void Stage::dispatchKey(bool down, const KeyEvent& e) {
  std::vector<KeyEntry> snapshot = keys_;
  for (const auto& entry : snapshot) {
    if (entry.down != down) continue;
    bool stillThere = std::any_of(keys_.begin(), keys_.end(),
                                  [&](const KeyEntry& k) { return k.id == entry.id; });
    if (stillThere) entry.fn(e);
  }
}

void Stage::keyDown(const KeyEvent& e) {
  // The field is edited first, so key listeners see the changed text; they run whether or not a
  // field has the focus.
  if (TextField* field = focus()) {
    if (e.keyCode == kBackspace) field->backspace();
    if (e.keyCode == kEnter && field->multiline()) field->typeText("\n");
  }
  dispatchKey(true, e);
}

void Stage::keyUp(const KeyEvent& e) { dispatchKey(false, e); }

ListenerId Stage::addKeyDown(KeyListener fn) {
  ListenerId id = nextId_++;
  keys_.push_back({id, true, std::move(fn)});
  return id;
}

ListenerId Stage::addKeyUp(KeyListener fn) {
  ListenerId id = nextId_++;
  keys_.push_back({id, false, std::move(fn)});
  return id;
}

void Stage::removeKeyListener(ListenerId id) {
  keys_.erase(std::remove_if(keys_.begin(), keys_.end(), [id](const KeyEntry& k) { return k.id == id; }),
              keys_.end());
}

TextField* Stage::focus() const {
  auto field = focus_.lock();
  // Leaving the stage does not reset focus_; the field merely stops counting as focused, which is
  // checked here on each call.
  return field && field->stage() == this ? field.get() : nullptr;
}

void Stage::sendFocusEvent(EventType type, TextField* field) {
  Event event;
  event.type = type;
  event.stagePos = lastTouch_;
  event.localPos = field->globalToLocal(lastTouch_);
  event.target = event.currentTarget = field;
  field->dispatchHere(event);
}

void Stage::setFocus(TextField* field) {
  std::shared_ptr<TextField> next;
  if (field && field->stage() == this) {
    next = std::static_pointer_cast<TextField>(strongRef(field));
  }
  auto previous = focus_.lock();
  if (previous && previous->stage() != this) previous.reset();  // left the stage: lost already
  if (previous == next) return;
  // Set before the events go out, so a FocusOut listener that asks for focus() gets the new field.
  focus_ = next;
  if (previous) sendFocusEvent(EventType::FocusOut, previous.get());
  // A FocusOut listener may have moved the focus again; FocusIn is then skipped for a field that
  // no longer has it.
  if (next && focus_.lock() == next) sendFocusEvent(EventType::FocusIn, next.get());
}

void Stage::textInput(std::string_view utf8) {
  if (TextField* field = focus(); field && field->editable()) field->typeText(utf8);
}

namespace {

// Collects parents before their children, and searches below stopped clips too, since a playing
// clip may sit inside one.
void collectPlaying(DisplayObject& object, std::vector<std::shared_ptr<MovieClip>>& out) {
  auto* sprite = dynamic_cast<Sprite*>(&object);
  if (!sprite) return;
  if (auto* clip = dynamic_cast<MovieClip*>(sprite); clip && clip->playing()) {
    if (auto ref = std::static_pointer_cast<MovieClip>(strongRef(clip))) out.push_back(ref);
  }
  for (const auto& child : sprite->children()) collectPlaying(*child, out);
}

}  // namespace

// Clips are collected first: a frame script may change the tree.
void Stage::advanceClips() {
  std::vector<std::shared_ptr<MovieClip>> clips;
  collectPlaying(*this, clips);
  for (const auto& clip : clips) {
    // An earlier clip's script may have taken this one off the stage; the shared_ptr keeps it
    // alive for the check.
    if (clip->stage() == this) clip->advanceFrame();
  }
}

}  // namespace rt
