// A store opener whose stores open their file only when first read or written, so that a
// program can draw its first frame before any store file is touched.
#pragma once

#include <memory>
#include <string>

#include "runtime/store/store.h"

namespace rt {

class OpenedOnFirstUse : public StoreOpener {
 public:
  explicit OpenedOnFirstUse(std::unique_ptr<StoreOpener> opener);
  // The store `name` of the wrapped opener, opened by the first get, set, remove, keys or
  // flush; a name the wrapped opener refuses is refused there too.
  std::unique_ptr<KeyValueStore> open(const std::string& name) override;

 private:
  std::shared_ptr<StoreOpener> opener_;  // shared with the stores, which may outlive this
};

}  // namespace rt
