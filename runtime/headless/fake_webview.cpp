/*
 * Stands in for a page with one picture that is built grey on demand and then painted. A version
 * number rises with each rebuild or paint, so a caller that remembers the version it last saw can
 * ask changedSince() for the area to redraw. Loads, attaches and focus changes are just recorded.
 */
#include "runtime/headless/fake_webview.h"

#include <cmath>
#include <memory>

namespace rt::headless {

void FakeWebView::attach() {
  attached_ = true;
  ++attaches_;
  htmlAtAttach_ = html_;
}

void FakeWebView::detach() {
  attached_ = false;
  focused_ = false;
}

void FakeWebView::loadHtml(const std::string& html) {
  html_ = html;
  ++loads_;
}

PicturePtr FakeWebView::snapshot() const {
  int width = std::max(0, static_cast<int>(std::lround(viewport_.width)));
  int height = std::max(0, static_cast<int>(std::lround(viewport_.height)));
  // An unchanged size keeps the picture and whatever was painted on it; a new size starts again in
  // grey under a new version.
  if (picture_ && picture_->width == width && picture_->height == height) return picture_;
  picture_ = std::make_shared<Picture>();
  picture_->width = width;
  picture_->height = height;
  picture_->pixels.assign(static_cast<std::size_t>(width) * height, 0xFF333333u);
  ++version_;
  return picture_;
}

Rect FakeWebView::changedSince(std::uint64_t version) const {
  // With a paint as version 5, a caller at 4 gets the painted area and one at 3 the whole
  // viewport.
  if (version + 1 == version_ && paintedVersion_ == version_) return painted_;
  if (version == version_) return {};
  return {0, 0, viewport_.width, viewport_.height};
}

void FakeWebView::paint(Rect area, std::uint32_t argb) {
  snapshot();
  // Someone else still holds this picture, so paint a copy and leave theirs unchanged.
  if (picture_.use_count() > 1) picture_ = std::make_shared<Picture>(*picture_);
  const int x0 = std::max(0, int(area.x)), y0 = std::max(0, int(area.y));
  const int x1 = std::min(picture_->width, int(area.right()));
  const int y1 = std::min(picture_->height, int(area.bottom()));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) picture_->pixels[std::size_t(y) * picture_->width + x] = argb;
  painted_ = area;
  paintedVersion_ = ++version_;
}

void FakeWebView::setFocus(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  if (focusListener_) focusListener_(focused);
}

}  // namespace rt::headless
