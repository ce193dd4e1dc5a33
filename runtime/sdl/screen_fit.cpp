/*
 * Computes, without touching a window, how the screen is scaled and centred, how positions map
 * back, and where a window opens.
 */
#include "runtime/sdl/screen_fit.h"

#include <algorithm>
#include <cmath>

namespace rt::sdl {

Rect fitScreen(double screenWidth, double screenHeight, double windowWidth, double windowHeight) {
  if (screenWidth <= 0 || screenHeight <= 0) return {};
  // The tighter side decides: a 1080x1920 screen in a 1000x960 window gets min(0.93, 0.5) = 0.5,
  // so 540x960 at x 230.
  double scale = std::min(windowWidth / screenWidth, windowHeight / screenHeight);
  double w = screenWidth * scale, h = screenHeight * scale;
  return {(windowWidth - w) / 2, (windowHeight - h) / 2, w, h};
}

Point windowToScreen(Point window, const Rect& shown, double screenWidth, double screenHeight) {
  if (shown.empty()) return {};
  double x = (window.x - shown.x) * screenWidth / shown.width;
  double y = (window.y - shown.y) * screenHeight / shown.height;
  // The last pixel is size - 1, so x on a 1080-wide screen ends at 1079; std::clamp needs sizes of
  // at least 1.
  return {std::clamp(x, 0.0, screenWidth - 1), std::clamp(y, 0.0, screenHeight - 1)};
}

Size initialWindowSize(double screenWidth, double screenHeight, double zoom, Size desktop) {
  if (zoom <= 0) {
    zoom = 1;
    // With no known desktop size the zoom stays 1. On 1920x1080, a 1080x1920 screen gets 972 /
    // 1920 = 0.50625, so 547x972.
    if (desktop.width > 0 && desktop.height > 0)
      zoom =
          std::min({1.0, desktop.width * 0.9 / screenWidth, desktop.height * 0.9 / screenHeight});
  }
  return {std::max(1, static_cast<int>(std::lround(screenWidth * zoom))),
          std::max(1, static_cast<int>(std::lround(screenHeight * zoom)))};
}

Rect placeWindow(double screenWidth, double screenHeight, double zoom, const Rect& usable) {
  Size size = initialWindowSize(screenWidth, screenHeight, zoom,
                                {static_cast<int>(usable.width), static_cast<int>(usable.height)});
  auto start = [](double from, double room, double length) {
    return from + std::max(0.0, std::floor((room - length) / 2));
  };
  return {start(usable.x, usable.width, size.width), start(usable.y, usable.height, size.height),
          static_cast<double>(size.width), static_cast<double>(size.height)};
}

}  // namespace rt::sdl
