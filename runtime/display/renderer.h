// Draws a stage. Backends implement it (SDL on the desktop and offscreen).
#pragma once

#include <string>

#include "runtime/picture/picture.h"

namespace rt {

class Stage;

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void render(const Stage& stage) = 0;
  // The last rendered screen.
  virtual PicturePtr capture() const = 0;
  // Saves the last rendered screen as PNG; false on failure.
  virtual bool savePng(const std::string& path) const = 0;
};

}  // namespace rt
