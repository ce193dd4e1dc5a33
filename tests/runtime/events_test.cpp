/*
 * Feeds touches, keys and text into a stage and compares what the listeners wrote down, in order,
 * with an exact list. The fixture builds the same small tree for each test and adds it to the
 * stage, so positions go in as stage coordinates and come out in the coordinates of the object
 * that listens. Listeners append to the fixture's log or to a vector of the test. Several tests
 * change the listeners, the tree or the focus from inside a callback or in the middle of a touch,
 * because the dispatch has to go on correctly when that happens.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/stage.h"
#include "tests/runtime/fixed_text_engine.h"

namespace rt {
namespace {

// The rectangle starts at the shape's own origin, so a local position is the stage position minus
// the offsets of the shape and its parents.
std::shared_ptr<Shape> rectShape(double w, double h, const std::string& name) {
  auto s = std::make_shared<Shape>();
  s->fillRect({0, 0, w, h}, 0);
  s->setName(name);
  return s;
}

// stage > screen (at 0, 100) > key (100 x 100 at 50, 0), key2 (beside it at 150, 0)
class StageEvents : public ::testing::Test {
 protected:
  // The two keys share the edge at x = 150, so a move from x 70 to x 160 passes straight from one
  // to the other. The stage gets no name, which is why it shows as an empty string in the log.
  StageEvents() {
    screen->setName("screen");
    screen->setY(100);
    key->setX(50);
    key2->setX(150);
    screen->addChild(key);
    screen->addChild(key2);
    stage->addChild(screen);
  }

  // Writes "tag:target@x,y". While an event bubbles, the target stays the same but the local
  // position is the listening object's own: a touch at (60, 130) is (60 - 50, 130 - 100) = 10,30
  // on the key, 60,30 on the screen and 60,130 on the stage.
  void record(DisplayObject& o, EventType type, const std::string& tag) {
    o.addListener(type, [this, tag](Event& e) {
      log.push_back(tag + ":" + e.target->name() + "@" + std::to_string(int(e.localPos.x)) + "," +
                    std::to_string(int(e.localPos.y)));
    });
  }

  // The fixture keeps its own reference to each object besides the one in the tree, so removing an
  // object from its parent is not enough to destroy it.
  std::shared_ptr<Stage> stage = std::make_shared<Stage>(1080, 1920);
  std::shared_ptr<Sprite> screen = std::make_shared<Sprite>();
  std::shared_ptr<Shape> key = rectShape(100, 100, "key");
  std::shared_ptr<Shape> key2 = rectShape(100, 100, "key2");
  std::vector<std::string> log;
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

TEST_F(StageEvents, ATouchOnNothingGoesToTheStage) {
  record(*stage, EventType::TouchDown, "stage");
  // With no object under the point the stage itself is the target, and its empty name leaves
  // nothing between the colon and the @.
  stage->touchDown({900, 900});
  EXPECT_EQ(log, std::vector<std::string>{"stage:@900,900"});
}

TEST_F(StageEvents, ListenersRunInOrderAndStopPropagationEndsTheBubble) {
  std::vector<int> order;
  key->addListener(EventType::TouchDown, [&](Event&) { order.push_back(1); });
  key->addListener(EventType::TouchDown, [&](Event& e) {
    order.push_back(2);
    // Stopping the propagation keeps the event from the parents but not from the remaining
    // listeners of the same object: 3 still runs, 4 does not.
    e.stopPropagation();
  });
  key->addListener(EventType::TouchDown, [&](Event&) { order.push_back(3); });
  screen->addListener(EventType::TouchDown, [&](Event&) { order.push_back(4); });
  stage->touchDown({60, 130});
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(StageEvents, ListenersRemovedDuringDispatchDoNotRun) {
  std::vector<std::string> ran;
  // The first listener is added before these ids exist, so it captures them by reference and reads
  // the values they have by the time of the touch.
  ListenerId second = 0, parentListener = 0;
  key->addListener(EventType::TouchDown, [&](Event&) {
    ran.push_back("first");
    key->removeListener(second);
    screen->removeListener(parentListener);
    key->addListener(EventType::TouchDown, [&](Event&) { ran.push_back("added"); });
  });
  second = key->addListener(EventType::TouchDown, [&](Event&) { ran.push_back("second"); });
  parentListener = screen->addListener(EventType::TouchDown, [&](Event&) { ran.push_back("parent"); });
  stage->touchDown({60, 130});
  EXPECT_EQ(ran, std::vector<std::string>{"first"});  // added ones wait for the next event
  // The second touch runs the listener that the first one added, and adds another that waits in
  // its turn, hence a single "added". It also removes two ids that are already gone, which must do
  // no harm.
  stage->touchDown({60, 130});
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "first", "added"}));
}

TEST_F(StageEvents, AListenerMayRemoveItselfAndItsObject) {
  int ran = 0;
  std::weak_ptr<Shape> weakKey = key;
  ListenerId self = 0;
  // The id is known only once addListener has returned, so the listener keeps a pointer to it and
  // reads it when it runs.
  self = key->addListener(EventType::TouchDown, [&, self_ = &self](Event& e) {
    ++ran;
    e.currentTarget->removeListener(*self_);
    screen->removeChild(e.currentTarget);
    key.reset();  // the last owner outside the tree lets go
    EXPECT_FALSE(weakKey.expired());
    EXPECT_EQ(e.target->name(), "key");  // still alive while its event runs
  });
  bool screenHeard = false;
  screen->addListener(EventType::TouchDown, [&](Event&) { screenHeard = true; });
  stage->touchDown({60, 130});
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(screenHeard);  // the path was fixed when the event started
  // The touch is still held here, so this also shows that the stage does not keep the object under
  // a held touch alive.
  EXPECT_TRUE(weakKey.expired());
}

TEST_F(StageEvents, RollOutGoesToEachObjectTheHeldTouchLeft) {
  record(*key, EventType::RollOut, "out");
  record(*screen, EventType::RollOut, "screen-out");
  stage->touchMove({60, 130});  // not held: nothing
  stage->touchDown({60, 130});
  stage->touchMove({70, 140});  // still on the key
  stage->touchMove({160, 130});  // onto key2: left the key only
  // The position is measured on the object that was left, 160 - 50 = 110, so it may lie outside
  // its bounds. The screen listens too but logs nothing: a roll-out does not bubble.
  EXPECT_EQ(log, std::vector<std::string>{"out:key@110,30"});
  stage->touchMove({900, 900});  // off the screen altogether
  // Now the screen is left as well and is the target of its own event, at y 900 - 100 = 800. The
  // key was left earlier and is not told twice.
  EXPECT_EQ(log, (std::vector<std::string>{"out:key@110,30", "screen-out:screen@900,800"}));
  stage->touchUp({900, 900});
  // After the touch is lifted the same path over the key and away adds nothing.
  stage->touchMove({60, 130});
  stage->touchMove({900, 900});
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(StageEvents, TouchUpAwayFromTheKeyRollsOutFirstThenAnywhereListenersRun) {
  std::vector<std::string> order;
  key->addListener(EventType::RollOut, [&](Event&) { order.push_back("rollout"); });
  key2->addListener(EventType::TouchUp, [&](Event&) { order.push_back("up on key2"); });
  ListenerId gone = 0;
  stage->addTouchUpAnywhere([&](Point p) {
    order.push_back("anywhere " + std::to_string(int(p.x)));
    // Removes the listener that is next in line, which must then be skipped in this same round.
    stage->removeTouchUpAnywhere(gone);
  });
  gone = stage->addTouchUpAnywhere([&](Point) { order.push_back("removed"); });
  stage->touchDown({60, 130});
  // The touch lifts at a new place with no move before it, so touchUp has to send the roll-out
  // itself before it gives the touch-up to key2, the object now under the point.
  stage->touchUp({160, 130});
  EXPECT_EQ(order, (std::vector<std::string>{"rollout", "up on key2", "anywhere 160"}));
  EXPECT_FALSE(stage->touchHeld());
}

TEST_F(StageEvents, KeysReachListenersAndRemovalIsSafe) {
  std::vector<std::string> got;
  ListenerId second = 0;
  stage->addKeyDown([&](const KeyEvent& e) {
    got.push_back("down " + std::to_string(e.keyCode));
    stage->removeKeyListener(second);
  });
  second = stage->addKeyDown([&](const KeyEvent&) { got.push_back("second"); });
  stage->addKeyUp([&](const KeyEvent& e) { got.push_back("up " + std::to_string(e.charCode)); });
  stage->keyDown({71, 'g'});
  stage->keyUp({71, 'g'});
  // The key-down line prints the key code and the key-up line the character code, 103 for 'g'.
  EXPECT_EQ(got, (std::vector<std::string>{"down 71", "up 103"}));
}

TEST_F(StageEvents, FocusTypingAndChangeEvents) {
  auto engine = std::make_shared<testing::FixedTextEngine>();
  auto email = std::make_shared<TextField>(engine);
  email->setName("email");
  email->setEditable(true);
  // With y at 500 the box covers y 500 to 540, so the touch at (10, 510) lands in it.
  email->setBox(300, 40);
  email->setY(500);
  stage->addChild(email);
  std::vector<std::string> events;
  email->addListener(EventType::FocusIn, [&](Event&) { events.push_back("in"); });
  email->addListener(EventType::FocusOut, [&](Event&) { events.push_back("out"); });
  email->addListener(EventType::Change, [&](Event&) { events.push_back("change " + email->text()); });

  stage->textInput("x");  // no focus: nowhere to go
  stage->touchDown({10, 510});
  EXPECT_EQ(stage->focus(), email.get());
  // Both characters arrive in one call and make one Change event.
  stage->textInput("aç");
  stage->textInput("\n");  // a single-line field takes no line break
  // The ç is two bytes in UTF-8, and both have to go for the text to become "a".
  stage->keyDown({8, 0});  // Backspace takes the whole ç
  stage->touchDown({60, 130});  // elsewhere: focus goes
  EXPECT_EQ(stage->focus(), nullptr);
  stage->setFocus(email.get());
  // Taking the focused field off the stage clears the focus without a FocusOut, so the list ends
  // with the "in" from setFocus.
  stage->removeChild(email.get());
  EXPECT_EQ(stage->focus(), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"in", "change aç", "change a", "out", "in"}));
}

}  // namespace
}  // namespace rt
