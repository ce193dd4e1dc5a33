// Where the phone's screen is shown inside the desktop window, and back.
#pragma once

#include "runtime/geometry.h"

namespace rt::sdl {

// The largest area of the screen's aspect that fits the window, centred (window pixels).
Rect fitScreen(double screenWidth, double screenHeight, double windowWidth, double windowHeight);

// A window position as a screen pixel (clamped to the screen, so a held touch dragged out of
// the shown area stays on its edge).
Point windowToScreen(Point window, const Rect& shown, double screenWidth, double screenHeight);

// The window's first size: the screen times zoom, or with zoom 0 the largest size up to 1:1
// that fits 90 % of the desktop's usable area.
struct Size {
  int width = 0;
  int height = 0;
};
Size initialWindowSize(double screenWidth, double screenHeight, double zoom, Size desktop);

// Where the window goes on a display whose usable area is `usable` (desktop pixels): the size
// initialWindowSize gives, centred on that area; a window larger than the area (a big zoom)
// keeps its top-left corner on it, so its title bar stays in reach.
Rect placeWindow(double screenWidth, double screenHeight, double zoom, const Rect& usable);

}  // namespace rt::sdl
