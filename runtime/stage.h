// The root of the display tree: the screen. It turns the backend's touches and keys into
// display-tree events.
#pragma once

#include <memory>
#include <vector>

#include "runtime/display.h"

namespace rt {

class Stage : public Sprite {
 public:
  Stage(double width, double height) : width_(width), height_(height) {}

  // Screen size in pixels (changes when the device turns).
  double stageWidth() const { return width_; }
  double stageHeight() const { return height_; }
  void resize(double width, double height);

  // Touch input from the backend, in stage pixels. There is one touch point.
  void touchDown(Point p);
  void touchMove(Point p);
  void touchUp(Point p);
  bool touchHeld() const { return held_; }
  Point lastTouch() const { return lastTouch_; }

  // Called for every touch-up wherever it lands, after the touch-up was dispatched.
  ListenerId addTouchUpAnywhere(std::function<void(Point)> fn);
  void removeTouchUpAnywhere(ListenerId id);

  void keyDown(const KeyEvent& e);
  void keyUp(const KeyEvent& e);
  ListenerId addKeyDown(KeyListener fn);
  ListenerId addKeyUp(KeyListener fn);
  void removeKeyListener(ListenerId id);

  // Input focus for editable text fields; typed text and Backspace go to the focused field.
  // A touch-down on an editable field gives it the focus, one anywhere else takes it away.
  // The field loses the focus when it leaves the stage.
  void setFocus(TextField* field);
  TextField* focus() const;
  void textInput(std::string_view utf8);

  // One display refresh: playing movie clips on stage advance one frame.
  void advanceClips();

 private:
  using Chain = std::vector<std::shared_ptr<DisplayObject>>;
  Chain chainAt(Point p);  // the object hit at p (the stage when none) and its ancestors
  void bubble(EventType type, Point p, const Chain& chain);
  void rollOutOfLeft(const Chain& now);
  void sendFocusEvent(EventType type, TextField* field);
  void dispatchKey(bool down, const KeyEvent& e);

  double width_, height_;
  bool held_ = false;
  Point lastTouch_;
  std::vector<std::weak_ptr<DisplayObject>> underTouch_;  // hit target and its ancestors
  std::weak_ptr<TextField> focus_;
  struct AnywhereEntry { ListenerId id; std::function<void(Point)> fn; };
  struct KeyEntry { ListenerId id; bool down; KeyListener fn; };
  std::vector<AnywhereEntry> anywhere_;
  std::vector<KeyEntry> keys_;
  ListenerId nextId_ = 1;
};

}  // namespace rt
