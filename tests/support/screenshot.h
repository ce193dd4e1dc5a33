// The harness's stage drawn as the desktop draws it (the offscreen renderer), for tests that
// look at colours; and the contrast of two colours.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <SDL.h>

#include "runtime/headless/rig/harness.h"
#include "runtime/sdl/sdl_renderer.h"

namespace tonvika::testing {

class Screenshot {
 public:
  explicit Screenshot(rt::headless::Harness& harness) {
    SDL_Init(0);
    {
      rt::sdl::OffscreenRenderer renderer(harness.runtime().assetDir() + "/art");
      renderer.render(harness.stage());
      picture_ = renderer.capture();
    }
    SDL_Quit();
  }

  int width() const { return picture_->width; }
  int height() const { return picture_->height; }
  // 0xRRGGBB of the screen pixel at (x, y).
  std::uint32_t at(double x, double y) const {
    const std::size_t row = static_cast<std::size_t>(y);
    return picture_->pixels[row * picture_->width + static_cast<std::size_t>(x)] & 0xFFFFFF;
  }

 private:
  rt::PicturePtr picture_;
};

// The contrast ratio of two 0xRRGGBB colours, from 1 (the same) to 21 (black and white), as
// the web's accessibility guidelines measure it.
inline double contrast(std::uint32_t a, std::uint32_t b) {
  auto luminance = [](std::uint32_t rgb) {
    auto channel = [](std::uint32_t c) {
      const double s = c / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16 & 0xFF) + 0.7152 * channel(rgb >> 8 & 0xFF) +
           0.0722 * channel(rgb & 0xFF);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace tonvika::testing
