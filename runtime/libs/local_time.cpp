/*
 * Breaks the current time down in the machine's zone.
 */
#include "runtime/libs/local_time.h"

namespace rt::libs {

std::tm localNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills our own struct, as localtime's static one is shared between threads.
  localtime_r(&now, &local);
  return local;
}

std::string localTimestamp() {
  std::tm local = localNow();
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return stamp;
}

}  // namespace rt::libs
