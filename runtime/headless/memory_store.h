// Key/value stores kept in memory for tests: what a store flushed is there when the same
// name is opened again (while the opener lives); what it did not flush is lost.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "runtime/store.h"

namespace rt::headless {

class MemoryStoreOpener : public StoreOpener {
 public:
  std::unique_ptr<KeyValueStore> open(const std::string& name) override;
  // What the named store holds as flushed (empty when never opened).
  std::map<std::string, std::string> flushed(const std::string& name) const;
  // Makes every later flush fail, as a full disk would.
  void setFlushFails(bool fails) { *flushFails_ = fails; }

 private:
  using Contents = std::map<std::string, std::string>;
  std::map<std::string, std::shared_ptr<Contents>> stores_;
  std::shared_ptr<bool> flushFails_ = std::make_shared<bool>(false);
};

}  // namespace rt::headless
