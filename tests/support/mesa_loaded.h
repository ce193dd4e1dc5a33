// Window tests on Mesa's software GL: its driver kept loaded for the whole test process.
#pragma once

#include <dlfcn.h>

#include <string>

namespace tonvika::test {

// Mesa's software driver stays loaded to the end of the process: unloaded with the window, what
// it keeps for the process would count as lost.
inline void keepMesaLoaded() {
  void* glx = dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
  void* symbol = glx ? dlsym(glx, "__glx_Main") : nullptr;
  Dl_info info{};
  if (!symbol || !dladdr(symbol, &info) || !info.dli_fname) return;
  std::string dir = info.dli_fname;
  dir = dir.substr(0, dir.rfind('/'));
  dlopen((dir + "/dri/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE);
}

}  // namespace tonvika::test
