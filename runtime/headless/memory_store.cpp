/*
 * Each opened store works on a private copy of its name's contents, taken when it is opened.
 * flush() replaces the shared contents with that copy as a whole, so of two stores open under one
 * name the last to flush wins.
 */
#include "runtime/headless/memory_store.h"

#include <utility>
#include <vector>

namespace rt::headless {

namespace {

class MemoryStore : public KeyValueStore {
 public:
  // The copy reads the member flushed_, as the parameter is already moved from; flushed_ must stay
  // declared before current_.
  MemoryStore(std::shared_ptr<std::map<std::string, std::string>> flushed, std::shared_ptr<bool> flushFails)
      : flushed_(std::move(flushed)), flushFails_(std::move(flushFails)), current_(*flushed_) {}

  std::optional<std::string> get(const std::string& key) const override {
    auto found = current_.find(key);
    if (found == current_.end()) return std::nullopt;
    return found->second;
  }
  void set(const std::string& key, std::string value) override { current_[key] = std::move(value); }
  void remove(const std::string& key) override { current_.erase(key); }
  std::vector<std::string> keys() const override {
    std::vector<std::string> out;
    for (const auto& [key, value] : current_) out.push_back(key);
    return out;
  }
  bool flush() override {
    // The flag is shared with the opener, so it also affects stores already open. A failed flush
    // keeps the changes in current_ for a later try.
    if (*flushFails_) return false;
    *flushed_ = current_;
    return true;
  }

 private:
  std::shared_ptr<std::map<std::string, std::string>> flushed_;
  std::shared_ptr<bool> flushFails_;
  std::map<std::string, std::string> current_;
};

}  // namespace

std::unique_ptr<KeyValueStore> MemoryStoreOpener::open(const std::string& name) {
  auto& contents = stores_[name];
  if (!contents) contents = std::make_shared<Contents>();
  return std::make_unique<MemoryStore>(contents, flushFails_);
}

std::map<std::string, std::string> MemoryStoreOpener::flushed(const std::string& name) const {
  auto found = stores_.find(name);
  return found == stores_.end() ? Contents{} : *found->second;
}

}  // namespace rt::headless
