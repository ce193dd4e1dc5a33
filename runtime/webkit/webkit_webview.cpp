/*
 * Shows HTML as a page laid over the stage, using a real page from the starter when one comes up
 * and a drawn play-button card otherwise. Input arrives in stage pixels, is tested against the
 * viewport or the current press or focus, and is passed on in page coordinates. The page is
 * created on first need and emptied on detach; a started page is dropped after a delay while the
 * HTML is kept for the next attach. The main loop is expected to alternate pump(), which does the
 * work and reports changes, with msToWake(), which sets the sleep and the descriptor watch.
 */
#include "runtime/webkit/webkit_webview.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <utility>

#include <cairo.h>

#include "runtime/libs/svg_cache.h"

namespace rt::webkit {
namespace {

// The search resumes one past the new "&", so each entity is decoded once: "&amp;amp;" becomes
// "&amp;", not "&".
std::string decodeAmpersands(std::string text) {
  for (std::size_t at = text.find("&amp;"); at != std::string::npos;
       at = text.find("&amp;", at + 1))
    text.replace(at, 5, "&");
  return text;
}

void drawCard(cairo_t* cr, int width, int height) {
  cairo_set_source_rgb(cr, 0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0);
  cairo_paint(cr);
  // Sizes follow the shorter side. At 320x180 the radius is 32.4 and the triangle runs from x
  // 148.66 to its tip at 177.82, around the centre at 160.
  double r = std::min(width, height) * 0.18;
  double cx = width / 2.0, cy = height / 2.0;
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
  cairo_fill(cr);
  cairo_move_to(cr, cx - r * 0.35, cy - r * 0.5);
  cairo_line_to(cr, cx + r * 0.55, cy);
  cairo_line_to(cr, cx - r * 0.35, cy + r * 0.5);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0);
  cairo_fill(cr);
}

// Rounds to the nearest pixel and turns negative lengths into 0: 639.5 gives 640, -3.4 gives 0.
int whole(double length) { return std::max(0, static_cast<int>(std::lround(length))); }

// The fallback page: the card, and a tap released on it opens the player in the browser.
class VideoCardPage : public WebPage {
 public:
  explicit VideoCardPage(WebKitWebView::Opener opener) : opener_(std::move(opener)) {}

  void resize(int width, int height) override {
    width_ = width;
    height_ = height;
  }
  void load(const std::string& html) override { html_ = html; }
  PicturePtr picture() override {
    // Redrawn only when the size differs from the cached card. A held card is never painted over,
    // since a resize makes a new picture.
    if (!card_ || card_->width != width_ || card_->height != height_)
      card_ = videoCard(width_, height_);
    return card_;
  }
  void pointerDown(Point) override {}
  void pointerMove(Point, bool) override {}
  void pointerUp(Point at) override {
    // The far edges are outside: at width 320, x 319.9 counts and 320 does not. A press that
    // slides off the card before release opens nothing.
    bool onCard = at.x >= 0 && at.y >= 0 && at.x < width_ && at.y < height_;
    std::string address = embedAddress(html_);
    if (onCard && !address.empty()) opener_(address);
  }
  void wheel(Point, double) override {}
  void focus(bool) override {}
  void key(const KeyEvent&, bool) override {}
  void text(const std::string&) override {}
  bool pump() override { return false; }
  Wait nextWait() override { return {}; }
  // The card is a new picture each time it changes.
  std::uint64_t pictureVersion() const override { return 0; }
  Rect changedSince(std::uint64_t) const override {
    return {0, 0, double(width_), double(height_)};
  }

 private:
  WebKitWebView::Opener opener_;
  int width_ = 0, height_ = 0;
  std::string html_;
  PicturePtr card_;
};

}  // namespace

std::string embedAddress(const std::string& html) {
  const std::string marker = "src=\"";
  std::size_t start = html.find(marker);
  if (start == std::string::npos) return "";
  start += marker.size();
  std::size_t end = html.find('"', start);
  if (end == std::string::npos) return "";
  return decodeAmpersands(html.substr(start, end - start));
}

PicturePtr videoCard(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  drawCard(cr, width, height);
  cairo_destroy(cr);
  // Cairo must finish pending drawing before its pixels are read directly.
  cairo_surface_flush(surface);
  auto picture = std::make_shared<Picture>();
  picture->width = width;
  picture->height = height;
  picture->pixels.resize(static_cast<std::size_t>(width) * height);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    // The stride is in bytes and may exceed the row's pixels, so the row start is computed on the
    // byte pointer before the cast.
    auto row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x)
      picture->pixels[static_cast<std::size_t>(y) * width + x] = libs::unpremultiply(row[x]);
  }
  cairo_surface_destroy(surface);
  return picture;
}

WebKitWebView::WebKitWebView(Opener opener, PageStarter starter, std::function<void()> wakeLoop)
    : opener_(std::move(opener)), starter_(std::move(starter)), wakeLoop_(std::move(wakeLoop)) {}

WebKitWebView::~WebKitWebView() = default;

// Const because snapshot() may be the call that starts the page, hence the mutable members. A
// failed starter is cleared, so it is neither retried nor reported again; a working one is kept to
// start another page after pump() ends this one.
WebPage& WebKitWebView::page() const {
  if (page_) return *page_;
  if (starter_) {
    std::string whyNot;
    page_ = starter_(whyNot);
    if (!page_) {
      std::cerr << "tonvika: no embedded web view (" << whyNot
                << "); a video shows a card that opens it in the system browser\n";
      starter_ = nullptr;
    }
  }
  if (!page_) page_ = std::make_unique<VideoCardPage>(opener_);
  // A viewport set before the page existed was only stored, so a new page gets its size here.
  page_->resize(whole(viewport_.width), whole(viewport_.height));
  return *page_;
}

void WebKitWebView::setViewport(Rect stageRect) {
  changed_ = changed_ || attached_;
  viewport_ = stageRect;
  if (page_) page_->resize(whole(viewport_.width), whole(viewport_.height));
}

void WebKitWebView::attach() {
  changed_ = changed_ || !attached_;
  attached_ = true;
  // Coming back before the delay is over cancels the page's end and reuses it.
  leftAt_.reset();
  if (!shown_ && !html_.empty()) {
    page().load(html_);
    shown_ = true;
  }
}

void WebKitWebView::detach() {
  changed_ = changed_ || attached_;
  attached_ = false;
  // Forgets the touch in progress, so its later moves and release do not reach the emptied page.
  pressed_ = false;
  setFocused(false);
  if (shown_) page().load("");
  shown_ = false;
  // Only a page from the starter is timed; the card has no starter left and stays.
  if (page_ && starter_) leftAt_ = std::chrono::steady_clock::now();
}

void WebKitWebView::loadHtml(const std::string& html) {
  html_ = html;
  shown_ = attached_;
  if (attached_) page().load(html_);
}

PicturePtr WebKitWebView::snapshot() const { return page().picture(); }

// Unlike snapshot(), asking for the version does not start a page.
std::uint64_t WebKitWebView::snapshotVersion() const { return page_ ? page_->pictureVersion() : 0; }

Rect WebKitWebView::changedSince(std::uint64_t version) const {
  if (!page_) return {0, 0, viewport_.width, viewport_.height};
  return page_->changedSince(version);
}

void WebKitWebView::setFocused(bool on) {
  if (focused_ == on) return;
  // Set before the calls below, so a listener that reads focused() sees the new value, and the
  // early return keeps repeats from reaching it.
  focused_ = on;
  if (page_) page_->focus(on);
  if (focusListener_) focusListener_(on);
}

bool WebKitWebView::touchDown(Point p) {
  if (!covers(p)) {
    setFocused(false);
    return false;
  }
  pressed_ = true;
  setFocused(true);
  page().pointerDown(inPage(p));
  return true;
}

bool WebKitWebView::touchMove(Point p) {
  if (!pressed_) return false;
  // A drag goes on outside the viewport, so page coordinates can be negative: stage x 80 with the
  // viewport at x 100 gives -20.
  page().pointerMove(inPage(p), true);
  return true;
}

bool WebKitWebView::touchUp(Point p) {
  // A touch that went down on the stage ends on the stage, wherever it is released.
  if (!pressed_) return false;
  pressed_ = false;
  page().pointerUp(inPage(p));
  return true;
}

bool WebKitWebView::hover(Point p) {
  if (!covers(p)) return false;
  page().pointerMove(inPage(p), false);
  return true;
}

bool WebKitWebView::wheel(Point p, double lines) {
  if (!covers(p)) return false;
  page().wheel(inPage(p), lines);
  return true;
}

bool WebKitWebView::keyDown(const KeyEvent& key) {
  if (!focused_) return false;
  page().key(key, true);
  return true;
}

bool WebKitWebView::keyUp(const KeyEvent& key) {
  if (!focused_) return false;
  page().key(key, false);
  return true;
}

bool WebKitWebView::textInput(const std::string& utf8) {
  if (!focused_) return false;
  page().text(utf8);
  return true;
}

bool WebKitWebView::pump() {
  if (leftAt_ && std::chrono::steady_clock::now() - *leftAt_ >=
                     std::chrono::duration<double, std::milli>(kEndLeftPageMs)) {
    leftAt_.reset();
    // The watch goes before the page, so it does not outlive the descriptors it got from it.
    watch_.reset();
    page_.reset();
  }
  // The page is pumped even while detached, but its changes count only when attached. This runs
  // before the return so that a set changed_ cannot skip it.
  bool pageChanged = page_ && page_->pump() && attached_;
  return std::exchange(changed_, false) || pageChanged;
}

double WebKitWebView::msToWake() {
  if (!page_) return std::numeric_limits<double>::infinity();
  WebPage::Wait wait = page_->nextWait();
  if (wakeLoop_ && !watch_ && !wait.fds.empty())
    watch_ = std::make_unique<libs::FdWatch>(wakeLoop_);
  // Once a watch exists it gets every new list, even an empty one, so that old descriptors are not
  // kept.
  if (watch_) watch_->watch(std::move(wait.fds));
  double ms = wait.timeoutMs < 0 ? std::numeric_limits<double>::infinity() : wait.timeoutMs;
  if (!leftAt_) return ms;
  std::chrono::duration<double, std::milli> since = std::chrono::steady_clock::now() - *leftAt_;
  // The earlier of the page's timer and its end wins: with a 400 ms timer and 700 ms since
  // leaving, the loop sleeps 300 ms. Past the limit it is 0, and the next pump() ends the page.
  return std::min(ms, std::max(0.0, kEndLeftPageMs - since.count()));
}

}  // namespace rt::webkit
