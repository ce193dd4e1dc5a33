// LocalStore on the desktop: one SQLite file per store name in the app's data folder.
#pragma once

#include <memory>
#include <string>

#include "runtime/store.h"

namespace rt::sdl {

class SqliteStoreOpener : public StoreOpener {
 public:
  // `dataDir` is created when missing.
  explicit SqliteStoreOpener(std::string dataDir);
  // The store `name` lives in dataDir/<name>.sqlite. A name that could leave the folder
  // (a slash, "..", empty) is refused with std::invalid_argument. When the file cannot be
  // opened the store still works in memory and its flushes report failure.
  std::unique_ptr<KeyValueStore> open(const std::string& name) override;
  const std::string& dataDir() const { return dataDir_; }

 private:
  std::string dataDir_;
};

}  // namespace rt::sdl
