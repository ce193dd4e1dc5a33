// An X server of its own for tests and benchmarks that need a display (the desktop's web
// view): Xvfb on the first free display number, set as $DISPLAY while it runs.
#pragma once

#include <sys/types.h>

#include <string>

namespace rt::headless {

class XvfbDisplay {
 public:
  // Starts Xvfb with one screen of width x height pixels; on failure running() is false and
  // whyNot() says why (no Xvfb installed, or it would not start).
  XvfbDisplay(int width = 1280, int height = 2048);
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& whyNot() const { return whyNot_; }
  const std::string& name() const { return name_; }  // ":N"
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string whyNot_;
  std::string previousDisplay_;
  bool hadDisplay_ = false;
};

}  // namespace rt::headless
