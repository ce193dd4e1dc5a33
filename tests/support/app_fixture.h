// The app booted on the headless harness, with helpers for the start-up's requests.
#pragma once

#include <string>

#include "runtime/headless/rig/harness.h"

#include "app/root.h"

#include "tests/support/data_dir.h"

namespace tonvika::testing {

inline constexpr const char* kVersionRequest = "request_update.php?so=android";
inline constexpr const char* kMatch = "Sver=2.3.14&Surl=https%3A%2F%2Fexemplo.com%2Ftonvika";

struct AppRun {
  explicit AppRun(rt::headless::Options options = {}) : harness(options), root(harness.runtime()) {
    root.start();
    harness.advance(0);
  }
  AppRun(const DataDir& dir, rt::headless::Options options = {}) : AppRun(withDir(dir, options)) {}

  static rt::headless::Options withDir(const DataDir& dir, rt::headless::Options options) {
    options.storeDir = dir.str();
    return options;
  }

  std::string text(const std::string& path) {
    return dynamic_cast<rt::TextField&>(harness.get(path)).text();
  }
  void answerVersion(const std::string& body, int status = 200) {
    harness.http().respondTo(kVersionRequest, status, body);
    harness.advance(0);
  }
  // Through the version check and the tutorial to the portrait face.
  void toPortrait() {
    answerVersion(kMatch);
    harness.advance(1100);  // the version check slides out over the tutorial
    std::string prefix =
        root.state().ref_resolution == "noWide" ? "tutorial_4_3_pagina_" : "tutorial_pagina_";
    for (int page : {0, 1, 2, 4, 5, 6}) {
      if (root.step() != Root::Step::FirstRunGate) break;
      harness.touchDown(prefix + std::to_string(page));
      harness.advance(400);
    }
    harness.advance(1000);
  }

  rt::headless::Harness harness;
  Root root;
};

}  // namespace tonvika::testing
