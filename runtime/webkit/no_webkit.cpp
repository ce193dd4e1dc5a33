// The build found no WebKitGTK: the desktop's web view shows the video card.
#include "runtime/webkit/webkit_page.h"

namespace rt::webkit {

std::unique_ptr<WebPage> startWebKitPage(const WebKitPageSettings&, std::string& whyNot) {
  whyNot = "this build has no WebKitGTK";
  return nullptr;
}

}  // namespace rt::webkit
