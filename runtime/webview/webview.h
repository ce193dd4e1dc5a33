// A web view that lies above all drawn content.
#pragma once

#include <functional>
#include <string>

#include "runtime/geometry.h"
#include "runtime/picture/picture.h"

namespace rt {

class WebView {
 public:
  virtual ~WebView() = default;
  virtual void setViewport(Rect stageRect) = 0;
  virtual Rect viewport() const = 0;
  virtual void attach() = 0;  // shown above the stage
  virtual void detach() = 0;
  virtual bool attached() const = 0;
  virtual void loadHtml(const std::string& html) = 0;
  virtual const std::string& html() const = 0;
  // Called with true when the web view takes the input focus, false when it loses it.
  virtual void setFocusListener(std::function<void(bool)> fn) = 0;
  // What the viewport shows now, as a picture of the viewport's size.
  virtual PicturePtr snapshot() const = 0;
};

}  // namespace rt
