// The pointer and the keyboard of an X display, driven through XTest: the path a real mouse and
// keyboard take, through the X server to the program whose window is under the pointer. Each
// call sends its request at once.
#pragma once

#include <chrono>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace bench {

inline void movePointer(Display* x, int rootX, int rootY) {
  XTestFakeMotionEvent(x, -1, rootX, rootY, 0);
  XFlush(x);
}

inline void leftButton(Display* x, bool down) {
  XTestFakeButtonEvent(x, 1, down ? True : False, 0);
  XFlush(x);
}

inline void key(Display* x, KeySym sym, bool down) {
  XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down ? True : False, 0);
  XFlush(x);
}

inline void click(Display* x, int rootX, int rootY) {
  movePointer(x, rootX, rootY);
  leftButton(x, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  leftButton(x, false);
}

}  // namespace bench
