/*
 * Hands out stores that hold just a name and a share of the wrapped opener; the first operation
 * opens the real store, and later ones are forwarded to it.
 */
#include "runtime/store/opened_on_first_use.h"

#include <utility>

namespace rt {
namespace {

class StoreOpenedOnFirstUse : public KeyValueStore {
 public:
  StoreOpenedOnFirstUse(std::shared_ptr<StoreOpener> opener, std::string name)
      : opener_(std::move(opener)), name_(std::move(name)) {}

  std::optional<std::string> get(const std::string& key) const override {
    return opened().get(key);
  }
  void set(const std::string& key, std::string value) override {
    opened().set(key, std::move(value));
  }
  void remove(const std::string& key) override { opened().remove(key); }
  std::vector<std::string> keys() const override { return opened().keys(); }
  bool flush() override { return opened().flush(); }

 private:
  KeyValueStore& opened() const {
    // store_ is mutable because a const get or keys may be the first use. If open throws, store_
    // stays null and the next call tries again.
    if (!store_) store_ = opener_->open(name_);
    return *store_;
  }

  std::shared_ptr<StoreOpener> opener_;
  std::string name_;
  mutable std::unique_ptr<KeyValueStore> store_;
};

}  // namespace

OpenedOnFirstUse::OpenedOnFirstUse(std::unique_ptr<StoreOpener> opener)
    : opener_(std::move(opener)) {}

std::unique_ptr<KeyValueStore> OpenedOnFirstUse::open(const std::string& name) {
  return std::make_unique<StoreOpenedOnFirstUse>(opener_, name);
}

}  // namespace rt
