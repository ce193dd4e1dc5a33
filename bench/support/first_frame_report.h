// What a child of bench_app_start writes to its pipe once its first frame is presented: when
// (on the steady clock), and how many shared libraries it had mapped by then and when its main
// began (those the loader mapped before it).
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace bench {

struct FirstFrameReport {
  double at = 0;
  int libraries = 0;
  int librariesAtMain = 0;
};

inline double steadyNowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The shared libraries mapped into this process.
inline int mappedLibraries() {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> libraries;
  for (std::string line; std::getline(maps, line);) {
    std::size_t path = line.find('/');
    if (path != std::string::npos && line.find(".so", path) != std::string::npos)
      libraries.insert(line.substr(path));
  }
  return int(libraries.size());
}

inline void reportFirstFrame(int fd, int librariesAtMain) {
  FirstFrameReport report{steadyNowMs(), mappedLibraries(), librariesAtMain};
  if (::write(fd, &report, sizeof report) != sizeof report) std::perror("write");
}

}  // namespace bench
