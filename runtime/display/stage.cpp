#include "runtime/display/stage.h"

#include <algorithm>

namespace rt {

namespace {

constexpr int kBackspace = 8;
constexpr int kEnter = 13;

std::shared_ptr<DisplayObject> strongRef(DisplayObject* o) { return o->weak_from_this().lock(); }

bool inChain(const std::vector<std::shared_ptr<DisplayObject>>& chain, const DisplayObject* o) {
  return std::any_of(chain.begin(), chain.end(), [o](const auto& c) { return c.get() == o; });
}

}  // namespace

void Stage::resize(double width, double height) {
  width_ = width;
  height_ = height;
  markChanged();
}

Stage::Chain Stage::chainAt(Point p) {
  Chain chain;
  chainAt(p, chain);
  return chain;
}

void Stage::chainAt(Point p, Chain& chain) {
  DisplayObject* target = hitTest(p);
  if (!target) target = this;
  chain.clear();
  for (DisplayObject* o = target; o; o = o->parent()) {
    if (auto ref = strongRef(o)) chain.push_back(std::move(ref));
  }
}

// The path is fixed before the first listener runs: changes to the tree made by listeners
// do not change who hears this event, and everyone on the path stays alive until it ends.
void Stage::bubble(EventType type, Point p, const Chain& chain, double wheelLines,
                   int pressedAhead) {
  if (chain.empty()) return;
  Event event;
  event.type = type;
  event.stagePos = p;
  event.wheelLines = wheelLines;
  event.pressedAhead = pressedAhead;
  event.target = chain.front().get();
  for (const auto& object : chain) {
    event.currentTarget = object.get();
    event.localPos = object->globalToLocal(p);
    object->dispatchHere(event);
    if (event.propagationStopped) break;
  }
}

// A press on a published target acts first (publishPressTargets).
void Stage::touchDown(Point p) { touchDown(p, touchDownAhead(p)); }

void Stage::touchDown(Point p, int pressedAhead) {
  // A touch-down while a touch is held (a second finger): the held touch leaves what it was
  // on first, as if it had been lifted, so that a key it pressed does not stay down.
  if (held_) rollOutOfLeft({});
  held_ = true;
  lastTouch_ = p;
  // The path goes into the room kept from the last touch-down: a press reaches its listeners
  // with nothing allocated on the way (a touch-down that a listener starts makes its own).
  Chain chain = std::move(spareChain_);
  chainAt(p, chain);
  underTouch_.assign(chain.begin(), chain.end());
  captured_.assign(chain.begin(), chain.end());
  auto* field = chain.empty() ? nullptr : dynamic_cast<TextField*>(chain.front().get());
  setFocus(field && field->editable() ? field : nullptr);
  bubble(EventType::TouchDown, p, chain, 0, pressedAhead);
  chain.clear();
  spareChain_ = std::move(chain);
}

// A touch-down while another is held goes the usual way only.
int Stage::touchDownAhead(Point p) {
  if (!pressShortcut_ || held_) return PressRegions::kNoTarget;
  const int id = pressShortcut_->regions.targetAt(p, *this);
  if (id != PressRegions::kNoTarget) pressShortcut_->early(id);
  return id;
}

int Stage::keyDownAhead(const KeyEvent& e) {
  if (!pressShortcut_ || !pressShortcut_->earlyKey || !pressShortcut_->regions.shownOnTop(*this))
    return PressRegions::kNoTarget;
  return pressShortcut_->earlyKey(e);
}

ListenerHandle Stage::publishPressTargets(const Sprite& holder,
                                          std::vector<PressRegions::Target> targets,
                                          std::function<void(int)> early,
                                          std::function<int(const KeyEvent&)> earlyKey) {
  ListenerId id = nextListenerId();
  ListenerHandle handle = handleFor(id);
  pressShortcut_.reset();
  pressShortcut_.emplace(PressShortcut{id, PressRegions(holder, std::move(targets)),
                                       std::move(early), std::move(earlyKey)});
  pressShortcut_->regions.measure();
  return handle;
}

void Stage::measurePressTargets() {
  if (pressShortcut_) pressShortcut_->regions.measure();
}

void Stage::rollOutOfLeft(const Chain& now) {
  Chain left;
  for (const auto& weak : underTouch_) {
    auto object = weak.lock();
    if (object && object->stage() == this && !inChain(now, object.get())) left.push_back(object);
  }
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

Stage::Chain Stage::capturedChain() const {
  Chain chain;
  for (const auto& weak : captured_) {
    auto object = weak.lock();
    if (object && object->stage() == this) chain.push_back(std::move(object));
  }
  return chain;
}

// Roll-outs first: a listener of the move then sees which objects the finger is still over.
void Stage::touchMove(Point p) {
  bool moved = p.x != lastTouch_.x || p.y != lastTouch_.y;
  lastTouch_ = p;
  if (!held_) return;
  rollOutOfLeft(chainAt(p));
  if (moved) bubble(EventType::TouchMove, p, capturedChain());
}

void Stage::touchUp(Point p) {
  touchMove(p);
  held_ = false;
  underTouch_.clear();
  captured_.clear();
  bubble(EventType::TouchUp, p, chainAt(p));
  std::vector<AnywhereEntry> snapshot = anywhere_;
  for (const auto& entry : snapshot) {
    bool stillThere = std::any_of(anywhere_.begin(), anywhere_.end(),
                                  [&](const AnywhereEntry& a) { return a.id == entry.id; });
    if (stillThere) entry.fn(p);
  }
}

void Stage::wheel(Point p, double lines) { bubble(EventType::Wheel, p, chainAt(p), lines); }

ListenerHandle Stage::addTouchUpAnywhere(std::function<void(Point)> fn) {
  ListenerId id = nextListenerId();
  ListenerHandle handle = handleFor(id);
  anywhere_.push_back({id, std::move(fn)});
  return handle;
}

// The stage's own lists share the display object's ids, so one id names one listener.
void Stage::removeListener(ListenerId id) {
  if (pressShortcut_ && pressShortcut_->id == id) {
    pressShortcut_.reset();
    return;
  }
  if (auto taken = takeEntry(anywhere_, id)) return;
  if (auto taken = takeEntry(keys_, id)) return;
  DisplayObject::removeListener(id);
}

// As DisplayObject::dispatchHere does: no copy of the list, the listeners in the order of their
// ids, those added meanwhile left for the next key.
void Stage::dispatchKey(bool down, const KeyEvent& e) {
  const ListenerId last = lastListenerId();
  for (ListenerId done = 0;;) {
    auto next = std::find_if(keys_.begin(), keys_.end(), [&](const KeyEntry& k) {
      return k.id > done && k.id <= last && k.down == down;
    });
    if (next == keys_.end()) return;
    done = next->id;
    std::shared_ptr<KeyListener> fn = next->fn;  // survives its own removal while it runs
    (*fn)(e);
  }
}

void Stage::keyDown(const KeyEvent& e) { keyDown(e, keyDownAhead(e)); }

void Stage::keyDown(KeyEvent e, int pressedAhead) {
  e.pressedAhead = pressedAhead;
  if (TextField* field = focus()) {
    if (e.keyCode == kBackspace) field->backspace();
    if (e.keyCode == kEnter && field->multiline()) field->typeText("\n");
  }
  dispatchKey(true, e);
}

void Stage::keyUp(const KeyEvent& e) { dispatchKey(false, e); }

ListenerHandle Stage::addKeyDown(KeyListener fn) { return addKeyListener(true, std::move(fn)); }
ListenerHandle Stage::addKeyUp(KeyListener fn) { return addKeyListener(false, std::move(fn)); }

ListenerHandle Stage::addKeyListener(bool down, KeyListener fn) {
  ListenerId id = nextListenerId();
  ListenerHandle handle = handleFor(id);
  keys_.push_back({id, down, std::make_shared<KeyListener>(std::move(fn))});
  return handle;
}

TextField* Stage::focus() const {
  auto field = focus_.lock();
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
  focus_ = next;
  markChanged();  // the caret moves with the focus
  if (previous) sendFocusEvent(EventType::FocusOut, previous.get());
  if (next && focus_.lock() == next) sendFocusEvent(EventType::FocusIn, next.get());
}

void Stage::textInput(std::string_view utf8) {
  if (TextField* field = focus(); field && field->editable()) field->typeText(utf8);
}

void Stage::addPlaying(MovieClip& clip) {
  for (const auto& known : playing_)
    if (known.lock().get() == &clip) return;
  playing_.push_back(std::static_pointer_cast<MovieClip>(strongRef(&clip)));
}

void Stage::addPlayingUnder(DisplayObject& added) {
  auto* sprite = dynamic_cast<Sprite*>(&added);
  if (!sprite) return;
  if (auto* clip = dynamic_cast<MovieClip*>(sprite); clip && clip->playing()) addPlaying(*clip);
  for (const auto& child : sprite->children()) addPlayingUnder(*child);
}

namespace {

// Where an object is in the tree: the child indices from the root down to it.
std::vector<std::size_t> treePlace(const DisplayObject& object) {
  std::vector<std::size_t> place;
  for (const DisplayObject* o = &object; o->parent(); o = o->parent())
    place.push_back(o->parent()->childIndex(o).value_or(0));
  std::reverse(place.begin(), place.end());
  return place;
}

}  // namespace

// Clips are collected first: a frame script may change the tree.
bool Stage::advanceClips() {
  std::vector<std::shared_ptr<MovieClip>> clips;
  std::vector<std::weak_ptr<MovieClip>> still;
  for (const auto& weak : playing_) {
    auto clip = weak.lock();
    if (!clip || !clip->playing() || clip->stage() != this) continue;
    still.push_back(clip);
    clips.push_back(std::move(clip));
  }
  playing_ = std::move(still);
  if (clips.size() > 1) {
    std::vector<std::pair<std::vector<std::size_t>, std::shared_ptr<MovieClip>>> placed;
    for (auto& clip : clips) placed.emplace_back(treePlace(*clip), std::move(clip));
    std::sort(placed.begin(), placed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < clips.size(); ++i) clips[i] = std::move(placed[i].second);
  }
  for (const auto& clip : clips) {
    if (clip->stage() == this) clip->advanceFrame();
  }
  return !clips.empty();
}

}  // namespace rt
