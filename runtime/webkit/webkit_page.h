// The desktop's web page on WebKitGTK (GTK 3). This folder is the only place that sees
// WebKitGTK's and GTK's headers, which are heavy to compile.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/webkit/web_navigation.h"
#include "runtime/webkit/web_page.h"

namespace rt::webkit {

struct WebKitPageSettings {
  NavigationRules rules;
  // Hands an address to the system browser (the device's openUrl, which checks it).
  std::function<bool(const std::string& url)> openInBrowser;
};

// Starts GTK (once per process, on the X display of $DISPLAY) and a page; returns null and
// sets whyNot when it cannot (no X display, or a build without WebKitGTK).
std::unique_ptr<WebPage> startWebKitPage(const WebKitPageSettings& settings, std::string& whyNot);

}  // namespace rt::webkit
