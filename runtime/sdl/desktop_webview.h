// The desktop's web view: it cannot play the embedded video player, so it shows a video card
// in its viewport, and a tap on the card opens the player's address in the system browser.
#pragma once

#include <functional>
#include <string>

#include "runtime/webview.h"

namespace rt::sdl {

// The address of the first src="..." attribute of the HTML (&amp; read as &); "" when none.
std::string embedAddress(const std::string& html);

// The card: a dark panel with a round play button in its middle, width x height pixels.
PicturePtr videoCard(int width, int height);

class DesktopWebView : public WebView {
 public:
  // Hands the player's address on (the device's openUrl, which checks it).
  using Opener = std::function<bool(const std::string& url)>;
  explicit DesktopWebView(Opener opener);

  void setViewport(Rect stageRect) override;
  Rect viewport() const override { return viewport_; }
  void attach() override;
  void detach() override;
  bool attached() const override { return attached_; }
  void loadHtml(const std::string& html) override { html_ = html; }
  const std::string& html() const override { return html_; }
  void setFocusListener(std::function<void(bool)> fn) override { focusListener_ = std::move(fn); }
  PicturePtr snapshot() const override;

  // A touch in stage pixels. The view lies above the stage: returns true when the touch
  // is its own (went down on the attached viewport), and then the stage must not get it.
  // A touch-down elsewhere takes the focus away from the view.
  bool touchDown(Point p);
  bool touchUp(Point p);
  bool focused() const { return focused_; }
  // Called when what the view shows over the stage changes (it is attached, detached or moved),
  // so that the screen is drawn again.
  void setChangeListener(std::function<void()> fn) { changeListener_ = std::move(fn); }

 private:
  bool covers(Point p) const { return attached_ && viewport_.contains(p); }
  void setFocused(bool on);
  void changed() const;

  Opener opener_;
  Rect viewport_;
  bool attached_ = false;
  bool focused_ = false;
  bool pressed_ = false;
  std::string html_;
  std::function<void(bool)> focusListener_;
  std::function<void()> changeListener_;
  mutable PicturePtr card_;
};

}  // namespace rt::sdl
