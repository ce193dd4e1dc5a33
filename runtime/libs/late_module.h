// Modules of a release build that the programs load with dlopen when they first need them, so
// that the libraries behind them are not mapped at the start (late_backends.h, late_artwork.h,
// runtime/sdl/late_pictures.h).
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

// An entry point of a module, the one thing it shows.
#define TONVIKA_MODULE_ENTRY extern "C" __attribute__((visibility("default")))

namespace rt::libs {

// The module beside the installed program (`installed`, relative to its prefix), else the
// build's; kept until the process ends, as its libraries leave threads and handlers behind.
// Throws std::runtime_error with the loader's reason when it cannot be loaded.
void* openLateModule(const std::string& installed, const std::string& built);

// The module's entry point `name`; throws std::runtime_error when the module lacks it.
template <typename Entry>
Entry lateModuleEntry(void* module, const char* name) {
  auto found = reinterpret_cast<Entry>(dlsym(module, name));
  if (!found) throw std::runtime_error(std::string("a module lacks its entry point ") + name);
  return found;
}

}  // namespace rt::libs
