/*
 * Stands in for a web page with a drawn card and passes a tap on to the opener. The HTML is kept
 * as text and searched for its address when a press is released, while the card depends on the
 * viewport's size alone. Attaching, detaching and moving the view report through the change
 * listener, and a press that starts on the view belongs to it until release or detach.
 */
#include "runtime/sdl/desktop_webview.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <cairo.h>

#include "runtime/sdl/svg_raster.h"

namespace rt::sdl {
namespace {

std::string decodeAmpersands(std::string text) {
  // The search resumes after the ampersand just written, so text is decoded once: "&amp;amp;"
  // becomes "&amp;", not "&".
  for (std::size_t at = text.find("&amp;"); at != std::string::npos; at = text.find("&amp;", at + 1))
    text.replace(at, 5, "&");
  return text;
}

void drawCard(cairo_t* cr, int width, int height) {
  cairo_set_source_rgb(cr, 0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0);
  cairo_paint(cr);
  // Sizes follow the shorter side: a 400x200 card gets a disc of radius 36 centred at (200, 100).
  // The triangle is filled in the panel's colour, so it looks cut out of the disc.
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
  // Cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(surface);
  auto picture = std::make_shared<Picture>();
  picture->width = width;
  picture->height = height;
  picture->pixels.resize(static_cast<std::size_t>(width) * height);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    // Rows are found by cairo's stride in bytes, which may exceed the width, while the picture's
    // rows are packed. Cairo stores colours multiplied by alpha, hence the conversion of each
    // pixel.
    auto row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) picture->pixels[static_cast<std::size_t>(y) * width + x] = unpremultiply(row[x]);
  }
  cairo_surface_destroy(surface);
  return picture;
}

// The opener is called without a check for emptiness, so it must hold a function.
DesktopWebView::DesktopWebView(Opener opener) : opener_(std::move(opener)) {}

void DesktopWebView::setViewport(Rect stageRect) {
  viewport_ = stageRect;
  if (attached_) changed();
}

void DesktopWebView::attach() {
  attached_ = true;
  changed();
}

void DesktopWebView::detach() {
  bool wasAttached = attached_;
  attached_ = false;
  // Forgetting the press means that a release arriving after the detach opens nothing and is left
  // to the stage.
  pressed_ = false;
  setFocused(false);
  if (wasAttached) changed();
}

void DesktopWebView::changed() const {
  if (changeListener_) changeListener_();
}

PicturePtr DesktopWebView::snapshot() const {
  int w = static_cast<int>(std::lround(viewport_.width)), h = static_cast<int>(std::lround(viewport_.height));
  // The card is kept until the rounded size changes, so moving the view reuses the same picture. A
  // viewport that rounds to zero on either side yields null.
  if (!card_ || card_->width != w || card_->height != h) card_ = videoCard(w, h);
  return card_;
}

void DesktopWebView::setFocused(bool on) {
  if (focused_ == on) return;
  focused_ = on;
  if (focusListener_) focusListener_(on);
}

bool DesktopWebView::touchDown(Point p) {
  if (!covers(p)) {
    setFocused(false);
    return false;
  }
  pressed_ = true;
  setFocused(true);
  return true;
}

bool DesktopWebView::touchUp(Point p) {
  // A touch that went down on the stage ends on the stage, wherever it is released.
  if (!pressed_) return false;
  pressed_ = false;
  std::string address = embedAddress(html_);
  // Releasing outside the view cancels the tap, but the touch is still claimed, since the stage
  // was not given its start.
  if (covers(p) && !address.empty()) opener_(address);
  return true;
}

}  // namespace rt::sdl
