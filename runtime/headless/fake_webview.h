// A web view for tests: it records what the app asked of it, and the test plays the user
// touching into or out of the page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "runtime/webview/webview.h"

namespace rt::headless {

class FakeWebView : public WebView {
 public:
  void setViewport(Rect stageRect) override { viewport_ = stageRect; }
  Rect viewport() const override { return viewport_; }
  void attach() override;
  void detach() override;
  bool attached() const override { return attached_; }
  void loadHtml(const std::string& html) override;
  const std::string& html() const override { return html_; }
  void setFocusListener(std::function<void(bool)> fn) override { focusListener_ = std::move(fn); }
  // A grey picture of the viewport's size, until paint() changes it.
  PicturePtr snapshot() const override;
  std::uint64_t snapshotVersion() const override { return version_; }
  Rect changedSince(std::uint64_t version) const override;
  // The page draws `area` (in its pixels) in one colour, in place when nobody holds the
  // snapshot, as a real page does.
  void paint(Rect area, std::uint32_t argb);

  // The user touches into the page (true) or out of it (false).
  void setFocus(bool focused);
  bool focused() const { return focused_; }
  int loadCount() const { return loads_; }
  int attachCount() const { return attaches_; }
  // The HTML it held at the last attach(): what a real view starts then.
  const std::string& htmlAtAttach() const { return htmlAtAttach_; }

 private:
  Rect viewport_;
  bool attached_ = false;
  bool focused_ = false;
  std::string html_;
  std::string htmlAtAttach_;
  std::function<void(bool)> focusListener_;
  int loads_ = 0;
  int attaches_ = 0;
  mutable std::shared_ptr<Picture> picture_;
  mutable std::uint64_t version_ = 0;
  std::uint64_t paintedVersion_ = 0;  // the version of the last paint
  Rect painted_;                      // and where it drew
};

}  // namespace rt::headless
