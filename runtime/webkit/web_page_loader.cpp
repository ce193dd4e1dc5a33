// WebKitGTK and GTK pull in some two hundred shared libraries, whose loading would add tens of
// milliseconds to every start of the app (and to every test program): the page lives in a
// module of its own, loaded the first time a page is wanted and kept until the process ends
// (GTK cannot be unloaded). The sanitized build links the page in instead (see CMakeLists.txt).
#include <dlfcn.h>

#include "runtime/libs/installed_data.h"
#include "runtime/webkit/webkit_page.h"

#ifdef TONVIKA_WEBKIT_LINKED
extern "C" rt::webkit::WebPage* tonvika_start_webkit_page(
    const rt::webkit::WebKitPageSettings& settings, std::string& whyNot);
#endif

namespace rt::webkit {
namespace {

using StartPage = WebPage* (*)(const WebKitPageSettings&, std::string&);

#ifdef TONVIKA_WEBKIT_LINKED
StartPage loadModule(std::string&) { return &tonvika_start_webkit_page; }
#else
StartPage loadModule(std::string& whyNot) {
  // Installed, the module lies in ../lib/tonvika/modules beside the program.
  const std::string path = rt::libs::fileBesideProgram(
      rt::libs::runningProgram(), TONVIKA_WEBKIT_MODULE_INSTALLED, TONVIKA_WEBKIT_MODULE);
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) {
    whyNot = dlerror();
    return nullptr;
  }
  auto start = reinterpret_cast<StartPage>(dlsym(module, "tonvika_start_webkit_page"));
  if (!start) whyNot = dlerror();
  return start;
}
#endif

}  // namespace

std::unique_ptr<WebPage> startWebKitPage(const WebKitPageSettings& settings, std::string& whyNot) {
  static std::string loadError;
  static const StartPage start = loadModule(loadError);  // once per process, like GTK
  if (!start) {
    whyNot = "cannot load the web page module: " + loadError;
    return nullptr;
  }
  return std::unique_ptr<WebPage>(start(settings, whyNot));
}

}  // namespace rt::webkit
