// The root of the display tree: the screen. It turns the backend's touches and keys into
// display-tree events.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/display/display.h"
#include "runtime/display/press_regions.h"

namespace rt {

class Stage : public Sprite {
 public:
  Stage(double width, double height) : width_(width), height_(height) {}

  // Screen size in pixels (changes when the device turns).
  double stageWidth() const { return width_; }
  double stageHeight() const { return height_; }
  void resize(double width, double height);

  // Touch input from the backend, in stage pixels. There is one touch point; a move counts
  // only while it is held.
  void touchDown(Point p);
  void touchMove(Point p);
  void touchUp(Point p);
  bool touchHeld() const { return held_; }
  Point lastTouch() const { return lastTouch_; }

  // Presses heard at once: a touch-down on one of the targets (children of `holder`, each
  // taking a touch anywhere inside its bounds) is found in a list measured from the tree
  // (press_regions.h) and runs `early` with the target's id before anything else of it. It
  // then goes its usual way, the hit test and the listeners, which find the id in
  // Event::pressedAhead and leave out what `early` has done. A touch-down while another is
  // held goes the usual way only. One list at a time: publishing again replaces it, and the
  // handle withdraws it; the holder must outlive the handle, and `early` must not drop it.
  // Keys are heard at once the same way: `earlyKey`, when given, gets each key-down first
  // while the holder's screen is the topmost, and returns the id of the target it pressed
  // (PressRegions::kNoTarget for none), which the key-down's listeners find in
  // KeyEvent::pressedAhead.
  [[nodiscard]] ListenerHandle publishPressTargets(
      const Sprite& holder, std::vector<PressRegions::Target> targets,
      std::function<void(int)> early, std::function<int(const KeyEvent&)> earlyKey = {});
  // The targets, or what lies over them, have moved, shown or hidden: the list is measured
  // again.
  void measurePressTargets();

  // A backend may run the early actions as it reads a press off the window system, before the
  // press waits in its queue: touchDownAhead(p) for a touch-down at p, keyDownAhead(e) for a
  // key-down. Each returns the id of the target pressed (PressRegions::kNoTarget for none),
  // which the backend hands to the touch-down or key-down that follows with nothing between
  // them (touchDown(p, id), keyDown(e, id)); those then run no early action of their own.
  int touchDownAhead(Point p);
  int keyDownAhead(const KeyEvent& e);
  void touchDown(Point p, int pressedAhead);
  void keyDown(KeyEvent e, int pressedAhead);

  // The mouse wheel turned by `lines` (positive towards the user) with the pointer at p.
  void wheel(Point p, double lines);

  // Called for every touch-up wherever it lands, after the touch-up was dispatched.
  [[nodiscard]] ListenerHandle addTouchUpAnywhere(std::function<void(Point)> fn);

  void keyDown(const KeyEvent& e);  // a published early key action first
  void keyUp(const KeyEvent& e);
  [[nodiscard]] ListenerHandle addKeyDown(KeyListener fn);
  [[nodiscard]] ListenerHandle addKeyUp(KeyListener fn);

  // Input focus for editable text fields; typed text and Backspace go to the focused field.
  // A touch-down on an editable field gives it the focus, one anywhere else takes it away.
  // The field loses the focus when it leaves the stage.
  void setFocus(TextField* field);
  TextField* focus() const;
  void textInput(std::string_view utf8);

  // One display refresh: playing movie clips on stage advance one frame, in stacking order.
  // Returns whether any clip is playing, so wants the next refresh too.
  bool advanceClips();
  // The stage keeps the clips that may be playing on it, so that a refresh need not look
  // through the tree: a clip that starts playing on stage, and the playing clips of what is
  // added to it, tell the stage.
  void addPlaying(MovieClip& clip);
  void addPlayingUnder(DisplayObject& added);

  // Whether anything that shows has changed since the last drawn frame. Every change to an
  // object on the stage marks it: its properties, children, pictures, texts, frames, focus.
  bool changed() const { return changed_; }
  void markChanged() { changed_ = true; }
  // Whether the stage had changed, and forgets it: the frame about to be drawn shows it.
  bool takeChanged() { return std::exchange(changed_, false); }

 private:
  using Chain = std::vector<std::shared_ptr<DisplayObject>>;
  Chain chainAt(Point p);  // the object hit at p (the stage when none) and its ancestors
  void chainAt(Point p, Chain& chain);  // the same into `chain`, in the room it has
  Chain capturedChain() const;          // what of the touch-down's chain is still alive and here
  void bubble(EventType type, Point p, const Chain& chain, double wheelLines = 0,
              int pressedAhead = PressRegions::kNoTarget);
  void removeListener(ListenerId id) override;
  ListenerHandle addKeyListener(bool down, KeyListener fn);
  void rollOutOfLeft(const Chain& now);
  void sendFocusEvent(EventType type, TextField* field);
  void dispatchKey(bool down, const KeyEvent& e);

  double width_, height_;
  bool changed_ = true;  // nothing is drawn yet
  bool held_ = false;
  Point lastTouch_;
  std::vector<std::weak_ptr<DisplayObject>> underTouch_;  // hit target and its ancestors
  std::vector<std::weak_ptr<DisplayObject>> captured_;    // the same at the touch-down
  Chain spareChain_;  // empty, with the room of the last touch-down's path
  std::weak_ptr<TextField> focus_;
  struct AnywhereEntry {
    ListenerId id;
    std::function<void(Point)> fn;
  };
  struct KeyEntry {
    ListenerId id;
    bool down;
    std::shared_ptr<KeyListener> fn;  // shared so that a running listener survives its removal
  };
  struct PressShortcut {
    ListenerId id;
    PressRegions regions;
    std::function<void(int)> early;
    std::function<int(const KeyEvent&)> earlyKey;
  };
  std::optional<PressShortcut> pressShortcut_;
  std::vector<AnywhereEntry> anywhere_;
  std::vector<KeyEntry> keys_;
  std::vector<std::weak_ptr<MovieClip>> playing_;  // may be stopped or gone since
};

}  // namespace rt
