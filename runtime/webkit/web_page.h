// What the desktop's web view shows in its viewport: a page drawn by WebKitGTK, or the video
// card where WebKitGTK cannot start. Points are in the page's own pixels, (0, 0) at its top-left.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/display/events.h"
#include "runtime/geometry.h"
#include "runtime/picture/picture.h"

namespace rt::webkit {

class WebPage {
 public:
  virtual ~WebPage() = default;
  virtual void resize(int width, int height) = 0;
  // Shows an HTML text; "" empties the page, which stops whatever it plays.
  virtual void load(const std::string& html) = 0;
  // What the page shows now, of its size. A picture held elsewhere never changes: the page then
  // draws into a new one. One held by nobody else is drawn anew in place, where the page drew.
  virtual PicturePtr picture() = 0;
  // Goes up each time picture() shows something new.
  virtual std::uint64_t pictureVersion() const = 0;
  // The part of picture() that may differ from what it showed at `version`, in the page's
  // pixels: all of it when the page no longer knows.
  virtual Rect changedSince(std::uint64_t version) const = 0;

  virtual void pointerDown(Point at) = 0;
  // The pointer moved, with the button held or (on the desktop) hovering over the page.
  virtual void pointerMove(Point at, bool held) = 0;
  virtual void pointerUp(Point at) = 0;
  virtual void wheel(Point at, double lines) = 0;  // positive: towards the user
  virtual void focus(bool focused) = 0;
  // Keys without a character (arrows, Enter, Backspace ...) and shortcuts; typed characters
  // come as text.
  virtual void key(const KeyEvent& key, bool down) = 0;
  virtual void text(const std::string& utf8) = 0;

  // Does the page's pending work without waiting; called on every turn of the main loop.
  // Returns true when the page's picture has changed since the last call.
  virtual bool pump() = 0;

  // What the page's pending work waits for while the loop sleeps: descriptors to poll() and
  // the milliseconds until its next timer (-1: none; 0: work is ready now).
  struct Wait {
    std::vector<pollfd> fds;
    int timeoutMs = -1;
  };
  // Asked after the loop's turn, just before it sleeps.
  virtual Wait nextWait() = 0;
};

}  // namespace rt::webkit
