/*
 * Keeps a store's entries in memory and writes the changes to an SQLite file when asked. Opening a
 * store reads the whole table into a map, which then answers the reads; set and remove change that
 * map and note the change in a second one. Only flush writes entries to the file, in one
 * transaction, so changes not flushed before the store is destroyed are gone. A store without a
 * usable database still works, and its flush tries to open the file again.
 */
#include "runtime/sdl/sqlite_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace rt::sdl {
namespace {

struct DbClose {
  // SQLite refuses to close a connection that still has statements, so each Statement has to be
  // gone before its Db.
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Statement = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return nullptr;
  return Statement(raw);
}

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool bindText(sqlite3_stmt* s, int index, const std::string& text) {
  // The length is passed explicitly, so text with zero bytes is stored whole, and SQLITE_TRANSIENT
  // has SQLite copy it, so the string need not outlive the call. Parameter indexes start at 1.
  return sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
         SQLITE_OK;
}

Db openDatabase(const std::string& path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite usually hands back a connection even when opening fails, so it is owned before the
  // result is checked.
  Db db(raw);
  if (rc != SQLITE_OK) return nullptr;
  if (!exec(db.get(), "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY, value TEXT NOT NULL)"))
    return nullptr;
  return db;
}

std::map<std::string, std::string> readAll(sqlite3* db) {
  std::map<std::string, std::string> values;
  Statement s = prepare(db, "SELECT key, value FROM entries");
  if (!s) return values;
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    auto text = [&](int col) {
      // The text is fetched before its byte count, because fetching it may convert the value and
      // change the count.
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), col));
      return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s.get(), col)));
    };
    values[text(0)] = text(1);
  }
  return values;
}

// Values live in memory; changes since the last flush are kept apart (a removed key maps to
// nullopt) so that a flush writes exactly them, and a failed flush keeps them for the next.
class SqliteStore : public KeyValueStore {
 public:
  // path_ must stay declared before db_, whose initialiser reads it.
  explicit SqliteStore(std::string path) : path_(std::move(path)), db_(openDatabase(path_)) {
    if (db_) values_ = readAll(db_.get());
  }

  std::optional<std::string> get(const std::string& key) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

  void set(const std::string& key, std::string value) override {
    values_[key] = value;
    pending_[key] = std::move(value);
  }

  void remove(const std::string& key) override {
    values_.erase(key);
    // Noted even for a key that was never stored, where the DELETE simply matches no row. A later
    // change to the same key replaces this one, so a flush writes one change per key.
    pending_[key] = std::nullopt;
  }

  std::vector<std::string> keys() const override {
    std::vector<std::string> out;
    for (const auto& [key, value] : values_) out.push_back(key);
    return out;
  }

  bool flush() override {
    if (!db_) db_ = openDatabase(path_);
    if (!db_) return false;
    // Takes the write lock at the start, so a database locked by another connection fails here,
    // before any row is written.
    if (!exec(db_.get(), "BEGIN IMMEDIATE")) return false;
    if (!writePending() || !exec(db_.get(), "COMMIT")) {
      // Ends the transaction so that the next flush can begin a new one; pending_ is untouched and
      // will be written again in full.
      exec(db_.get(), "ROLLBACK");
      return false;
    }
    pending_.clear();
    return true;
  }

 private:
  bool writePending() {
    Statement put = prepare(db_.get(), "INSERT OR REPLACE INTO entries (key, value) VALUES (?1, ?2)");
    Statement erase = prepare(db_.get(), "DELETE FROM entries WHERE key = ?1");
    if (!put || !erase) return false;
    for (const auto& [key, value] : pending_) {
      sqlite3_stmt* s = value ? put.get() : erase.get();
      // A statement that has been stepped must be reset before it takes new values; on first use
      // this does nothing.
      sqlite3_reset(s);
      if (!bindText(s, 1, key)) return false;
      if (value && !bindText(s, 2, *value)) return false;
      if (sqlite3_step(s) != SQLITE_DONE) return false;
    }
    return true;
  }

  std::string path_;
  Db db_;
  std::map<std::string, std::string> values_;
  std::map<std::string, std::optional<std::string>> pending_;
};

bool isPlainName(const std::string& name) {
  // Only the exact names "." and ".." are refused, so "a..b" passes, while "../a" fails on its
  // slash. A zero byte would cut the path short when it is handed to SQLite as a C string.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

SqliteStoreOpener::SqliteStoreOpener(std::string dataDir) : dataDir_(std::move(dataDir)) {
  std::error_code ignored;  // an unusable folder shows up as failing flushes
  std::filesystem::create_directories(dataDir_, ignored);
}

// Two stores opened under one name have separate maps: neither sees what the other sets, even
// after a flush, until the name is opened again.
std::unique_ptr<KeyValueStore> SqliteStoreOpener::open(const std::string& name) {
  if (!isPlainName(name)) throw std::invalid_argument("store name must be a plain file name: " + name);
  return std::make_unique<SqliteStore>((std::filesystem::path(dataDir_) / (name + ".sqlite")).string());
}

}  // namespace rt::sdl
