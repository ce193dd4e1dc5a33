#include "runtime/headless/fake_webview.h"

#include <cmath>
#include <memory>

namespace rt::headless {

void FakeWebView::attach() {
  attached_ = true;
  ++attaches_;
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
  auto picture = std::make_shared<Picture>();
  picture->width = std::max(0, static_cast<int>(std::lround(viewport_.width)));
  picture->height = std::max(0, static_cast<int>(std::lround(viewport_.height)));
  picture->pixels.assign(static_cast<std::size_t>(picture->width) * picture->height, 0xFF333333u);
  return picture;
}

void FakeWebView::setFocus(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  if (focusListener_) focusListener_(focused);
}

}  // namespace rt::headless
