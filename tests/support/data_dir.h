// A data folder of the test's own, removed with it, and the app's store in it.
#pragma once

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "runtime/libs/sqlite_store.h"

namespace tonvika::testing {

namespace fs = std::filesystem;

// A data folder that outlives one start of the app, so that a second start finds the store.
class DataDir {
 public:
  DataDir() {
    std::random_device rd;
    path_ =
        fs::temp_directory_path() / ("tonvika_app_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~DataDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string str() const { return path_.string(); }
  const fs::path& path() const { return path_; }
  // What a start of the app would find in the store.
  std::unique_ptr<rt::KeyValueStore> open() const {
    return rt::libs::SqliteStoreOpener(str()).open("AppTonvikaFree");
  }

 private:
  fs::path path_;
};

}  // namespace tonvika::testing
