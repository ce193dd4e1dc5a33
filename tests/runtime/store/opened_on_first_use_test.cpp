// runtime/store/opened_on_first_use: a store's file is opened by its first use, once, and then
// behaves as the wrapped opener's store.
#include "runtime/store/opened_on_first_use.h"

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rt {
namespace {

// An in-memory opener that writes down every open.
class CountingOpener : public StoreOpener {
 public:
  // Explicit, so a bare list of names never turns into an opener by itself.
  explicit CountingOpener(std::vector<std::string>& opened) : opened_(opened) {}
  std::unique_ptr<KeyValueStore> open(const std::string& name) override {
    // The refusal comes before the name is recorded, so a refused open leaves the list untouched;
    // the last test relies on that order.
    if (name.find('/') != std::string::npos) throw std::invalid_argument(name);
    opened_.push_back(name);
    return std::make_unique<MapStore>();
  }

 private:
  // Each open builds a new, empty map, so a value written through one store cannot show up in
  // another. A second open of the same name would also lose what was written before it.
  class MapStore : public KeyValueStore {
   public:
    std::optional<std::string> get(const std::string& key) const override {
      auto it = values_.find(key);
      if (it == values_.end()) return std::nullopt;
      return it->second;
    }
    void set(const std::string& key, std::string value) override { values_[key] = value; }
    void remove(const std::string& key) override { values_.erase(key); }
    std::vector<std::string> keys() const override {
      std::vector<std::string> out;
      for (const auto& [key, value] : values_) out.push_back(key);
      return out;
    }
    bool flush() override { return true; }

   private:
    std::map<std::string, std::string> values_;
  };
  // The list belongs to the test and must outlive this opener. It is kept outside because the
  // opener itself is handed over to OpenedOnFirstUse, where the test can no longer ask it.
  std::vector<std::string>& opened_;
};

TEST(OpenedOnFirstUse, EachUseOpensTheStoreOnceAndOnlyThen) {
  // One entry for each operation MapStore overrides, since whichever comes first must do the
  // opening.
  const std::vector<std::function<void(KeyValueStore&)>> firstUses = {
      [](KeyValueStore& s) { s.get("email"); },
      [](KeyValueStore& s) { s.set("email", "a@b.com"); },
      [](KeyValueStore& s) { s.remove("email"); },
      [](KeyValueStore& s) { s.keys(); },
      [](KeyValueStore& s) { s.flush(); },
  };
  for (std::size_t i = 0; i < firstUses.size(); ++i) {
    std::vector<std::string> opened;
    OpenedOnFirstUse opener(std::make_unique<CountingOpener>(opened));
    std::unique_ptr<KeyValueStore> store = opener.open("local");
    EXPECT_TRUE(opened.empty()) << "use " << i;
    firstUses[i](*store);
    // The same operation again: a store that opened anew on each use would leave "local" in the
    // list twice.
    firstUses[i](*store);
    EXPECT_EQ(opened, std::vector<std::string>{"local"}) << "use " << i;
  }
}

TEST(OpenedOnFirstUse, KeepsTheWrappedStoresValuesApartByName) {
  std::vector<std::string> opened;
  std::unique_ptr<KeyValueStore> a, b;
  {
    OpenedOnFirstUse opener(std::make_unique<CountingOpener>(opened));
    a = opener.open("a");
    b = opener.open("b");
  }  // the stores outlive their opener
  a->set("status", "1");
  a->set("email", "x@y.com");
  a->remove("email");
  EXPECT_EQ(a->get("status"), "1");
  EXPECT_EQ(a->get("email"), std::nullopt);
  EXPECT_EQ(a->keys(), std::vector<std::string>{"status"});
  // This read is b's first use, so b is opened here, after a; reading a missing key is enough to
  // open a store.
  EXPECT_EQ(b->get("status"), std::nullopt);
  EXPECT_EQ(opened, (std::vector<std::string>{"a", "b"}));
}

TEST(OpenedOnFirstUse, ANameTheWrappedOpenerRefusesIsRefusedAtFirstUse) {
  std::vector<std::string> opened;
  OpenedOnFirstUse opener(std::make_unique<CountingOpener>(opened));
  std::unique_ptr<KeyValueStore> store = opener.open("../x");
  // Opening "../x" above gave a store without complaint; the wrapped opener's exception comes out
  // of get() with its own type.
  EXPECT_THROW(store->get("k"), std::invalid_argument);
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace rt
