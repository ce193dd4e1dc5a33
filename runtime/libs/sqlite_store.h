// LocalStore on the desktop: one SQLite file per store name in the app's data folder.
#pragma once

#include <iostream>
#include <memory>
#include <string>

#include "runtime/store/store.h"

namespace rt::libs {

class StoreFailureReport;

class SqliteStoreOpener : public StoreOpener {
 public:
  // `dataDir` is created when missing. The first time that the folder, or a store in it,
  // cannot be created or written, one line with the path and the reason goes to `errors`;
  // later failures of the same run say nothing more.
  explicit SqliteStoreOpener(std::string dataDir, std::ostream& errors = std::cerr);
  ~SqliteStoreOpener() override;
  // The store `name` lives in dataDir/<name>.sqlite. A name that could leave the folder
  // (a slash, "..", empty) is refused with std::invalid_argument. When the file cannot be
  // opened the store still works in memory and its flushes report failure. A file that is no
  // readable store (not SQLite, damaged, a table with other columns, a folder) is renamed to
  // <name>.sqlite.damaged-<date>-<time>, kept, and a new store is started; one line on
  // `errors` says so. A write lock held by another process is waited for, up to 3 seconds.
  std::unique_ptr<KeyValueStore> open(const std::string& name) override;
  const std::string& dataDir() const { return dataDir_; }

 private:
  std::string dataDir_;
  std::ostream& errors_;
  std::shared_ptr<StoreFailureReport> report_;  // shared with the stores, which may outlive it
};

}  // namespace rt::libs
