// The desktop's web view. Its viewport shows a WebPage: the HTML drawn by WebKitGTK where that
// can start, else a video card whose tap opens the player's address in the system browser.
// The page starts at the first need, so a run that shows no video never starts WebKitGTK.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/libs/fd_watch.h"
#include "runtime/webkit/web_page.h"
#include "runtime/webview/webview.h"

namespace rt::webkit {

// The address of the first src="..." attribute of the HTML (&amp; read as &); "" when none.
std::string embedAddress(const std::string& html);

// The card: a dark panel with a round play button in its middle, width x height pixels.
PicturePtr videoCard(int width, int height);

class WebKitWebView : public WebView {
 public:
  // Hands the player's address on (the device's openUrl, which checks it).
  using Opener = std::function<bool(const std::string& url)>;
  // Starts the real page; returns null and sets whyNot when it cannot.
  using PageStarter = std::function<std::unique_ptr<WebPage>(std::string& whyNot)>;

  // Without a starter the view shows the card and says nothing; with one that fails it says
  // why once on standard error and shows the card. `wakeLoop` (safe from any thread) wakes the
  // sleeping main loop when the page's descriptors are ready (see msToWake()).
  explicit WebKitWebView(Opener opener, PageStarter starter = {},
                         std::function<void()> wakeLoop = {});
  ~WebKitWebView() override;

  void setViewport(Rect stageRect) override;
  Rect viewport() const override { return viewport_; }
  void attach() override;
  void detach() override;
  bool attached() const override { return attached_; }
  // The page plays only while attached: HTML loaded into a detached view waits for attach().
  void loadHtml(const std::string& html) override;
  const std::string& html() const override { return html_; }
  void setFocusListener(std::function<void(bool)> fn) override { focusListener_ = std::move(fn); }
  PicturePtr snapshot() const override;
  std::uint64_t snapshotVersion() const override;
  Rect changedSince(std::uint64_t version) const override;

  // Input in stage pixels. The view lies above the stage: each call returns true when the
  // event is the view's own, and then the stage must not get it. A touch is the view's when
  // it went down on the attached viewport; a touch-down elsewhere takes the focus away.
  bool touchDown(Point p);
  bool touchMove(Point p);
  bool touchUp(Point p);
  bool hover(Point p);  // the mouse moving over the window with no button held
  bool wheel(Point p, double lines);
  // Keys and typed text go to the page while it has the focus.
  bool keyDown(const KeyEvent& key);
  bool keyUp(const KeyEvent& key);
  bool textInput(const std::string& utf8);
  bool focused() const { return focused_; }

  // The page's pending work; the main loop calls it on every turn. Returns true when what the
  // view shows over the stage has changed since the last call (a new picture of the page, a
  // viewport moved, attached or detached), so the screen is to be drawn again.
  bool pump();
  // A page left detached for kEndLeftPageMs is ended with its processes (their memory goes
  // too); the next attach starts a fresh one.
  static constexpr double kEndLeftPageMs = 1000;
  // How long the main loop may sleep, as far as the page is concerned: until its next timer
  // or the end of a left page (infinity: no page or no timer). Called after each turn, just before
  // the loop sleeps; the page's descriptors are watched from then on and wake the loop when ready,
  // so that pump() runs only when the page has work.
  double msToWake();

 private:
  bool covers(Point p) const { return attached_ && viewport_.contains(p); }
  Point inPage(Point p) const { return {p.x - viewport_.x, p.y - viewport_.y}; }
  WebPage& page() const;
  void setFocused(bool on);

  Opener opener_;
  mutable PageStarter starter_;
  mutable std::unique_ptr<WebPage> page_;
  Rect viewport_;
  bool attached_ = false;
  bool focused_ = false;
  bool pressed_ = false;
  bool shown_ = false;  // the page holds html_ (it is emptied while detached)
  bool changed_ = false;
  std::string html_;
  std::function<void(bool)> focusListener_;
  std::function<void()> wakeLoop_;
  std::unique_ptr<libs::FdWatch> watch_;  // from the first page's first wait, when wakeLoop_ is set
  // When the started page was left by detach(); none while attached or with no such page.
  std::optional<std::chrono::steady_clock::time_point> leftAt_;
};

}  // namespace rt::webkit
