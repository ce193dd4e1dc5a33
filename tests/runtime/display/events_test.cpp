// runtime/display/events, runtime/display/stage: events on the stage.
// Touches, keys, the wheel, focus and typing, bubbling, roll-outs, listeners added and
// removed while they run, and a press reaching its listeners with nothing allocated.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/display/stage.h"

#include "tests/support/fixed_text_engine.h"

// This test program counts every allocation made with new, so that a test can tell that a
// path allocates nothing.
namespace {
std::atomic<std::size_t> allocations{0};
void* counted(std::size_t bytes) {
  ++allocations;
  if (void* p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace
void* operator new(std::size_t bytes) { return counted(bytes); }
void* operator new[](std::size_t bytes) { return counted(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace rt {
namespace {

std::shared_ptr<Shape> rectShape(double w, double h, const std::string& name) {
  auto s = std::make_shared<Shape>();
  s->fillRect({0, 0, w, h}, 0);
  s->setName(name);
  return s;
}

// stage > screen (at 0, 100) > key (100 x 100 at 50, 0), key2 (beside it at 150, 0)
class StageEvents : public ::testing::Test {
 protected:
  StageEvents() {
    screen->setName("screen");
    screen->setY(100);
    key->setX(50);
    key2->setX(150);
    screen->addChild(key);
    screen->addChild(key2);
    stage->addChild(screen);
  }

  void record(DisplayObject& o, EventType type, const std::string& tag) {
    handles.push_back(o.addListener(type, [this, tag](Event& e) {
      log.push_back(tag + ":" + e.target->name() + "@" + std::to_string(int(e.localPos.x)) + "," +
                    std::to_string(int(e.localPos.y)));
    }));
  }

  // Counts the calls of a new listener of `type` on `o`, held by the returned handle.
  ListenerHandle count(DisplayObject& o, EventType type, int& calls) {
    return o.addListener(type, [&calls](Event&) { ++calls; });
  }

  std::shared_ptr<Stage> stage = std::make_shared<Stage>(1080, 1920);
  std::shared_ptr<Sprite> screen = std::make_shared<Sprite>();
  std::shared_ptr<Shape> key = rectShape(100, 100, "key");
  std::shared_ptr<Shape> key2 = rectShape(100, 100, "key2");
  std::vector<std::string> log;
  std::vector<ListenerHandle> handles;
};

TEST_F(StageEvents, TouchesBubbleFromTheTargetUpWithLocalPositions) {
  record(*key, EventType::TouchDown, "key");
  record(*screen, EventType::TouchDown, "screen");
  record(*stage, EventType::TouchDown, "stage");
  record(*key, EventType::TouchUp, "key-up");
  stage->touchDown({60, 130});
  stage->touchUp({60, 130});
  EXPECT_EQ(log, (std::vector<std::string>{"key:key@10,30", "screen:key@60,30", "stage:key@60,130",
                                           "key-up:key@10,30"}));
}

// The allocations counted when each listener began, after a first press that leaves the
// stage the room it keeps.
TEST_F(StageEvents, APressReachesItsListenersWithNothingAllocated) {
  std::size_t atListener = 0;
  handles.push_back(
      key->addListener(EventType::TouchDown, [&](Event&) { atListener = allocations; }));
  handles.push_back(stage->addKeyDown([&](const KeyEvent&) { atListener = allocations; }));
  stage->touchDown({60, 110});
  stage->touchUp({60, 110});
  std::size_t before = allocations;
  stage->touchDown({70, 120});
  EXPECT_EQ(atListener, before);
  stage->touchUp({70, 120});
  before = allocations;
  stage->keyDown({71, 'g'});
  EXPECT_EQ(atListener, before);
}

// The early action runs before the hit test and every listener, once, with nothing allocated
// (after a first press that leaves the stage its room), and the listeners learn which target
// it ran for. A second finger, a touch off the targets and a withdrawn list go the usual way.
TEST_F(StageEvents, APressTargetActsFirstAndItsListenersKnowIt) {
  std::vector<std::string> heard;
  heard.reserve(32);
  std::size_t atEarly = 0;
  ListenerHandle targets =
      stage->publishPressTargets(*screen, {{key.get(), 7}, {key2.get(), 8}}, [&](int id) {
        atEarly = allocations;
        heard.push_back("early " + std::to_string(id));
      });
  for (DisplayObject* o :
       {static_cast<DisplayObject*>(key.get()), static_cast<DisplayObject*>(key2.get()),
        static_cast<DisplayObject*>(stage.get())}) {
    handles.push_back(o->addListener(EventType::TouchDown, [&heard, o](Event& e) {
      heard.push_back(o->name() + " " + std::to_string(e.pressedAhead));
    }));
  }
  stage->touchDown({60, 110});
  stage->touchUp({60, 110});
  EXPECT_EQ(heard, (std::vector<std::string>{"early 7", "key 7", " 7"}));
  heard.clear();
  std::size_t before = allocations;
  stage->touchDown({170, 150});
  EXPECT_EQ(atEarly, before);
  stage->touchDown({60, 150});  // a second finger
  stage->touchUp({60, 150});
  stage->touchDown({300, 150});  // beside the keys
  stage->touchUp({300, 150});
  targets.remove();
  stage->touchDown({60, 150});
  stage->touchUp({60, 150});
  EXPECT_EQ(heard, (std::vector<std::string>{"early 8", "key2 8", " 8", "key -1", " -1", " -1",
                                             "key -1", " -1"}));
}

// A key-down goes to the published key action first, with nothing allocated, while the
// targets' screen is the topmost; the key listeners learn what it pressed. Covered by another
// screen, or withdrawn, it goes the usual way only.
TEST_F(StageEvents, AKeyGoesToTheEarlyKeyActionFirstWhileItsScreenIsOnTop) {
  std::vector<std::string> heard;
  heard.reserve(32);
  std::size_t atEarly = 0;
  ListenerHandle targets = stage->publishPressTargets(
      *screen, {{key.get(), 7}}, [&](int id) { heard.push_back("early " + std::to_string(id)); },
      [&](const KeyEvent& e) {
        atEarly = allocations;
        heard.push_back("early key " + std::to_string(e.keyCode));
        return e.keyCode == 71 ? 7 : PressRegions::kNoTarget;
      });
  handles.push_back(stage->addKeyDown([&](const KeyEvent& e) {
    heard.push_back(std::to_string(e.keyCode) + " " + std::to_string(e.pressedAhead));
  }));
  stage->keyDown({71, 'g'});
  std::size_t before = allocations;
  stage->keyDown({72, 'h'});
  EXPECT_EQ(atEarly, before);
  auto cover = rectShape(10, 10, "cover");
  stage->addChild(cover);
  stage->keyDown({71, 'g'});
  stage->removeChild(cover.get());
  targets.remove();
  stage->keyDown({71, 'g'});
  EXPECT_EQ(heard, (std::vector<std::string>{"early key 71", "71 7", "early key 72", "72 -1",
                                             "71 -1", "71 -1"}));
}

// A backend that ran the early action as it read the press hands its answer over: the press
// then runs no early action of its own. A touch-down ahead while a touch is held presses
// nothing.
TEST_F(StageEvents, APressHandedOverAheadRunsNoEarlyActionAgain) {
  std::vector<std::string> heard;
  ListenerHandle targets = stage->publishPressTargets(
      *screen, {{key.get(), 7}}, [&](int id) { heard.push_back("early " + std::to_string(id)); },
      [&](const KeyEvent&) {
        heard.push_back("early key");
        return 7;
      });
  handles.push_back(key->addListener(EventType::TouchDown, [&](Event& e) {
    heard.push_back("key " + std::to_string(e.pressedAhead));
  }));
  handles.push_back(stage->addKeyDown(
      [&](const KeyEvent& e) { heard.push_back("keyDown " + std::to_string(e.pressedAhead)); }));
  const int touched = stage->touchDownAhead({60, 110});
  stage->touchDown({60, 110}, touched);
  EXPECT_EQ(stage->touchDownAhead({60, 120}), PressRegions::kNoTarget);  // a second finger
  stage->touchUp({60, 110});
  const int keyed = stage->keyDownAhead({71, 'g'});
  stage->keyDown({71, 'g'}, keyed);
  stage->keyDown({71, 'g'}, PressRegions::kNoTarget);
  EXPECT_EQ(heard,
            (std::vector<std::string>{"early 7", "key 7", "early key", "keyDown 7", "keyDown -1"}));
}

TEST_F(StageEvents, ATouchOnNothingGoesToTheStage) {
  record(*stage, EventType::TouchDown, "stage");
  stage->touchDown({900, 900});
  EXPECT_EQ(log, std::vector<std::string>{"stage:@900,900"});
}

TEST_F(StageEvents, ListenersRunInOrderAndStopPropagationEndsTheBubble) {
  std::vector<int> order;
  handles.push_back(key->addListener(EventType::TouchDown, [&](Event&) { order.push_back(1); }));
  handles.push_back(key->addListener(EventType::TouchDown, [&](Event& e) {
    order.push_back(2);
    e.stopPropagation();
  }));
  handles.push_back(key->addListener(EventType::TouchDown, [&](Event&) { order.push_back(3); }));
  handles.push_back(screen->addListener(EventType::TouchDown, [&](Event&) { order.push_back(4); }));
  stage->touchDown({60, 130});
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(StageEvents, ListenersRemovedDuringDispatchDoNotRun) {
  std::vector<std::string> ran;
  ListenerHandle second, parentListener, added;
  ListenerHandle first = key->addListener(EventType::TouchDown, [&](Event&) {
    ran.push_back("first");
    second.remove();
    parentListener = {};
    if (ran.size() == 1)
      added = key->addListener(EventType::TouchDown, [&](Event&) { ran.push_back("added"); });
  });
  second = key->addListener(EventType::TouchDown, [&](Event&) { ran.push_back("second"); });
  parentListener =
      screen->addListener(EventType::TouchDown, [&](Event&) { ran.push_back("parent"); });
  stage->touchDown({60, 130});
  EXPECT_EQ(ran, std::vector<std::string>{"first"});  // added ones wait for the next event
  stage->touchDown({60, 130});
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "first", "added"}));
}

TEST_F(StageEvents, AListenerMayRemoveItselfAndItsObject) {
  int ran = 0;
  std::weak_ptr<Shape> weakKey = key;
  ListenerHandle self;
  self = key->addListener(EventType::TouchDown, [&](Event& e) {
    ++ran;
    self.remove();  // the running listener survives its own removal
    screen->removeChild(e.currentTarget);
    key.reset();  // the last owner outside the tree lets go
    EXPECT_FALSE(weakKey.expired());
    EXPECT_EQ(e.target->name(), "key");  // still alive while its event runs
  });
  bool screenHeard = false;
  ListenerHandle screenListener =
      screen->addListener(EventType::TouchDown, [&](Event&) { screenHeard = true; });
  stage->touchDown({60, 130});
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(screenHeard);  // the path was fixed when the event started
  EXPECT_TRUE(weakKey.expired());
}

TEST_F(StageEvents, RollOutGoesToEachObjectTheHeldTouchLeft) {
  record(*key, EventType::RollOut, "out");
  record(*screen, EventType::RollOut, "screen-out");
  stage->touchMove({60, 130});  // not held: nothing
  stage->touchDown({60, 130});
  stage->touchMove({70, 140});   // still on the key
  stage->touchMove({160, 130});  // onto key2: left the key only
  EXPECT_EQ(log, std::vector<std::string>{"out:key@110,30"});
  stage->touchMove({900, 900});  // off the screen altogether
  EXPECT_EQ(log, (std::vector<std::string>{"out:key@110,30", "screen-out:screen@900,800"}));
  stage->touchUp({900, 900});
  stage->touchMove({60, 130});
  stage->touchMove({900, 900});
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(StageEvents, TouchUpAwayFromTheKeyRollsOutFirstThenAnywhereListenersRun) {
  std::vector<std::string> order;
  handles.push_back(
      key->addListener(EventType::RollOut, [&](Event&) { order.push_back("rollout"); }));
  handles.push_back(
      key2->addListener(EventType::TouchUp, [&](Event&) { order.push_back("up on key2"); }));
  ListenerHandle gone;
  ListenerHandle anywhere = stage->addTouchUpAnywhere([&](Point p) {
    order.push_back("anywhere " + std::to_string(int(p.x)));
    gone.remove();
  });
  gone = stage->addTouchUpAnywhere([&](Point) { order.push_back("removed"); });
  stage->touchDown({60, 130});
  stage->touchUp({160, 130});
  EXPECT_EQ(order, (std::vector<std::string>{"rollout", "up on key2", "anywhere 160"}));
  EXPECT_FALSE(stage->touchHeld());
}

TEST_F(StageEvents, KeysReachListenersAndRemovalIsSafe) {
  std::vector<std::string> got;
  ListenerHandle second;
  ListenerHandle first = stage->addKeyDown([&](const KeyEvent& e) {
    got.push_back("down " + std::to_string(e.keyCode));
    second.remove();
  });
  second = stage->addKeyDown([&](const KeyEvent&) { got.push_back("second"); });
  ListenerHandle up = stage->addKeyUp(
      [&](const KeyEvent& e) { got.push_back("up " + std::to_string(e.charCode)); });
  stage->keyDown({71, 'g'});
  stage->keyUp({71, 'g'});
  EXPECT_EQ(got, (std::vector<std::string>{"down 71", "up 103"}));
  // The stage's key, touch-up-anywhere and touch listeners are told apart by their handles.
  int touches = 0;
  ListenerHandle touch = count(*stage, EventType::TouchDown, touches);
  first.remove();
  up.remove();
  stage->keyDown({71, 'g'});
  stage->keyUp({71, 'g'});
  stage->touchDown({900, 900});
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(touches, 1);
}

TEST_F(StageEvents, FocusTypingAndChangeEvents) {
  auto engine = std::make_shared<testing::FixedTextEngine>();
  auto email = std::make_shared<TextField>(engine);
  email->setName("email");
  email->setEditable(true);
  email->setBox(300, 40);
  email->setY(500);
  stage->addChild(email);
  std::vector<std::string> events;
  handles.push_back(
      email->addListener(EventType::FocusIn, [&](Event&) { events.push_back("in"); }));
  handles.push_back(
      email->addListener(EventType::FocusOut, [&](Event&) { events.push_back("out"); }));
  handles.push_back(email->addListener(
      EventType::Change, [&](Event&) { events.push_back("change " + email->text()); }));

  stage->textInput("x");  // no focus: nowhere to go
  stage->touchDown({10, 510});
  EXPECT_EQ(stage->focus(), email.get());
  stage->textInput("aç");
  stage->textInput("\n");       // a single-line field takes no line break
  stage->keyDown({8, 0});       // Backspace takes the whole ç
  stage->touchDown({60, 130});  // elsewhere: focus goes
  EXPECT_EQ(stage->focus(), nullptr);
  stage->setFocus(email.get());
  stage->removeChild(email.get());
  EXPECT_EQ(stage->focus(), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"in", "change aç", "change a", "out", "in"}));
}

TEST_F(StageEvents, TouchMovesFollowThePathFixedAtTheDown) {
  record(*key, EventType::TouchMove, "key");
  record(*key2, EventType::TouchMove, "key2");
  record(*stage, EventType::TouchMove, "stage");
  stage->touchMove({60, 130});  // not held: no move
  stage->touchDown({60, 130});
  stage->touchMove({60, 130});   // not moved
  stage->touchMove({160, 130});  // over key2 now: still the key's move
  stage->touchMove({900, 900});  // off the screen altogether
  stage->touchUp({910, 900});    // lifted elsewhere: the last step is a move too
  stage->touchMove({60, 130});
  EXPECT_EQ(
      log, (std::vector<std::string>{"key:key@110,30", "stage:key@160,130", "key:key@850,800",
                                     "stage:key@900,900", "key:key@860,800", "stage:key@910,900"}));
}

TEST_F(StageEvents, TouchMovesStopWhereAListenerSaysAndSkipWhatLeftTheStage) {
  record(*key, EventType::TouchMove, "key");
  record(*stage, EventType::TouchMove, "stage");
  handles.push_back(screen->addListener(EventType::TouchMove, [&](Event& e) {
    log.push_back("screen:" + e.target->name());
    e.stopPropagation();
  }));
  stage->touchDown({60, 130});
  stage->touchMove({70, 130});
  screen->removeChild(key.get());  // a list rebuilt under the finger
  stage->touchMove({80, 130});
  EXPECT_EQ(log, (std::vector<std::string>{"key:key@20,30", "screen:key", "screen:screen"}));
}

TEST_F(StageEvents, TheWheelBubblesFromWhatIsUnderThePointer) {
  std::vector<std::string> heard;
  auto hear = [&](DisplayObject& o) {
    handles.push_back(o.addListener(EventType::Wheel, [&heard, &o](Event& e) {
      heard.push_back(o.name() + " " + e.target->name() + " " + std::to_string(int(e.localPos.y)) +
                      " " + std::to_string(e.wheelLines));
    }));
  };
  hear(*key);
  hear(*screen);
  stage->setName("stage");
  hear(*stage);
  stage->wheel({60, 130}, -2.5);
  stage->wheel({900, 900}, 1);
  EXPECT_EQ(heard,
            (std::vector<std::string>{"key key 30 -2.500000", "screen key 30 -2.500000",
                                      "stage key 130 -2.500000", "stage stage 900 1.000000"}));
  EXPECT_FALSE(stage->touchHeld());  // the pointer is no finger
}

TEST_F(StageEvents, AHandleRemovesItsListenerWhenItGoes) {
  int calls = 0;
  { ListenerHandle dropped = count(*key, EventType::TouchDown, calls); }
  ListenerHandle removed = count(*key, EventType::TouchDown, calls);
  removed.remove();
  removed.remove();  // twice is harmless
  ListenerHandle replaced = count(*key, EventType::TouchDown, calls);
  replaced = count(*key, EventType::TouchUp, calls);  // the touch-down listener goes
  ListenerHandle moved = std::move(replaced);         // and the touch-up one stays
  stage->touchDown({60, 130});
  stage->touchUp({60, 130});
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(key->hasListener(EventType::TouchDown));
}

TEST_F(StageEvents, HandlesOutlivingTheirObjectsAreHarmless) {
  int calls = 0;
  ListenerHandle onKey = count(*key, EventType::TouchDown, calls);
  ListenerHandle onStage = stage->addKeyDown([](const KeyEvent&) {});
  screen->removeChildren();
  key.reset();
  stage.reset();
  onKey.remove();
  ListenerHandle later = std::move(onStage);
  EXPECT_EQ(calls, 0);
}

TEST_F(StageEvents, ListenersNeedAnObjectOwnedBySharedPtr) {
  Sprite loose;
  EXPECT_THROW(static_cast<void>(loose.addListener(EventType::TouchDown, [](Event&) {})),
               std::logic_error);
}

// A listener's captures may own the handles of other listeners of the same object: removing
// it removes them too, and the object's list stays whole.
TEST_F(StageEvents, RemovingAListenerMayRemoveOthersThroughItsCaptures) {
  int calls = 0;
  auto inner = std::make_shared<ListenerHandle>(count(*key, EventType::TouchDown, calls));
  ListenerHandle outer = key->addListener(EventType::TouchDown, [inner](Event&) {});
  ListenerHandle last = count(*key, EventType::TouchDown, calls);
  inner.reset();
  outer.remove();
  stage->touchDown({60, 130});
  EXPECT_EQ(calls, 1);
}

TEST_F(StageEvents, AListenerMayDropTheHandlesOfThoseAfterIt) {
  std::vector<std::string> ran;
  std::vector<ListenerHandle> all;
  all.push_back(key->addListener(EventType::TouchDown, [&](Event&) {
    ran.push_back("first");
    all.clear();  // its own handle among them
  }));
  all.push_back(key->addListener(EventType::TouchDown, [&](Event&) { ran.push_back("second"); }));
  stage->touchDown({60, 130});
  stage->touchDown({60, 130});
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
}

}  // namespace
}  // namespace rt
