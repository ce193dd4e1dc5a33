// A web view that lies above all drawn content.
#pragma once

#include <cstdint>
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
  // What the viewport shows now, as a picture of the viewport's size. A snapshot that is held
  // never changes; one that nobody holds may be drawn anew in place (see snapshotVersion()).
  virtual PicturePtr snapshot() const = 0;
  // Goes up each time the snapshot shows something new, whether it is a new picture or the same
  // one drawn anew.
  virtual std::uint64_t snapshotVersion() const = 0;
  // The part of the snapshot (in its pixels) that may differ from what it showed at `version`:
  // all of it when the view no longer knows.
  virtual Rect changedSince(std::uint64_t version) const = 0;
};

}  // namespace rt
