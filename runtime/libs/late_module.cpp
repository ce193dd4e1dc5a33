/*
 * Picks the module's path and maps it into the process.
 */
#include "runtime/libs/late_module.h"

#include "runtime/libs/installed_data.h"

namespace rt::libs {

void* openLateModule(const std::string& installed, const std::string& built) {
  const std::string path = fileBesideProgram(runningProgram(), installed, built);
  // RTLD_NOW makes an unresolved function fail here, not at its first call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) throw std::runtime_error(std::string("cannot load a module: ") + dlerror());
  return module;
}

}  // namespace rt::libs
