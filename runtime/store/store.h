// A persistent key/value store private to the app. Writes change memory; flush writes them
// through in one go.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rt {

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual std::optional<std::string> get(const std::string& key) const = 0;
  virtual void set(const std::string& key, std::string value) = 0;
  virtual void remove(const std::string& key) = 0;
  virtual std::vector<std::string> keys() const = 0;
  // Writes every change since the last flush in one transaction; false when that failed, in
  // which case what was stored before stays as it was and the changes wait for the next
  // flush. The app does not examine the result: the backend tells the user.
  virtual bool flush() = 0;
};

class StoreOpener {
 public:
  virtual ~StoreOpener() = default;
  // Opens (creating it empty if absent) the store called `name`. A store that cannot be
  // opened still works in memory, and its flushes fail.
  virtual std::unique_ptr<KeyValueStore> open(const std::string& name) = 0;
};

}  // namespace rt
