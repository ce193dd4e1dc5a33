#include "runtime/libs/sqlite_store.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include <sqlite3.h>

#include "runtime/libs/local_time.h"

namespace rt::libs {

// Says once, for the opener and all its stores (one opener serves a run), that what the app
// stores will not be kept: a user whose tutorial comes back on every start learns why, and a
// store that fails on every flush does not fill the terminal.
class StoreFailureReport {
 public:
  explicit StoreFailureReport(std::ostream& out) : out_(out) {}
  void operator()(const std::string& what, const std::string& path, const std::string& reason) {
    if (reported_) return;
    reported_ = true;
    out_ << "tonvika: cannot " << what << ' ' << path << ": " << reason
         << "; the app runs on, but what it stores is lost when it quits\n";
  }

 private:
  std::ostream& out_;
  bool reported_ = false;
};

namespace {

struct DbClose {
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
  return sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

// SQLite's message, with the system's where the file system refused.
std::string reasonOf(sqlite3* db) {
  if (!db) return "out of memory";
  std::string reason = sqlite3_errmsg(db);
  if (int err = sqlite3_system_errno(db)) reason += std::string(" (") + std::strerror(err) + ")";
  return reason;
}

// Another process writing the same store holds its lock for a moment: wait for it rather than
// fail the flush at once.
constexpr int kBusyTimeoutMs = 3000;

void waitForLocks(sqlite3* db) {
  if (db) sqlite3_busy_timeout(db, kBusyTimeoutMs);
}

// ---- A store file that cannot be read is moved aside -------------------------------------
// Random bytes, a cut file, a table with other columns or a folder in the store's place would
// otherwise make every start a first start, silently and for ever.

const char* const kSidecars[] = {"-journal", "-wal", "-shm"};  // SQLite's files beside the store

// Why the file is no store the app can read; "" when it is one, or is missing, or cannot be
// opened at all (an unwritable store is reported, not moved).
std::string damageOf(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return "a folder stands in its place";
  if (!std::filesystem::exists(path, error)) return "";
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) return "";
  waitForLocks(db.get());
  Statement check = prepare(db.get(), "PRAGMA quick_check");
  if (!check) return reasonOf(db.get());
  int step = sqlite3_step(check.get());
  if (step != SQLITE_ROW) return step == SQLITE_BUSY ? "" : reasonOf(db.get());
  const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
  if (!verdict || std::strcmp(verdict, "ok") != 0)
    return std::string("damaged: ") + (verdict ? verdict : "?");
  Statement table =
      prepare(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'entries'");
  bool hasEntries = table && sqlite3_step(table.get()) == SQLITE_ROW;
  if (hasEntries && !prepare(db.get(), "SELECT key, value FROM entries"))
    return "its table has other columns";
  return "";
}

// Renames the store (and SQLite's files beside it, so that an old journal is not replayed into
// the new store) to <path>.damaged-<date>-<time>; the new name, or "" when that failed.
std::string moveAside(const std::string& path) {
  std::string aside = path + ".damaged-" + localTimestamp();
  std::error_code error;
  for (int n = 2; std::filesystem::exists(aside, error); ++n)
    aside = path + ".damaged-" + localTimestamp() + "-" + std::to_string(n);
  std::filesystem::rename(path, aside, error);
  if (error) return "";
  for (const char* sidecar : kSidecars)
    std::filesystem::rename(path + sidecar, aside + sidecar, error);
  return aside;
}

// Moves a damaged store out of the way before it is opened, and says so once.
void healIfDamaged(const std::string& path, std::ostream& notices) {
  std::string damage = damageOf(path);
  if (damage.empty()) return;
  std::string aside = moveAside(path);
  if (aside.empty()) return;  // left in place: opening it fails and is reported
  notices << "tonvika: the store " << path << " could not be read (" << damage
          << "); it was kept as " << aside << " and a new, empty store was started\n";
}

// ---- Opening and writing -------------------------------------------------------------------

// nullptr, with `reason` filled, when the file cannot be opened or given its table.
Db openDatabase(const std::string& path, std::string& reason) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Db db(raw);
  waitForLocks(db.get());
  if (rc != SQLITE_OK ||
      !exec(db.get(),
            "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY, value TEXT NOT NULL)")) {
    reason = reasonOf(db.get());
    return nullptr;
  }
  return db;
}

std::map<std::string, std::string> readAll(sqlite3* db) {
  std::map<std::string, std::string> values;
  Statement s = prepare(db, "SELECT key, value FROM entries");
  if (!s) return values;
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    auto text = [&](int col) {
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
  SqliteStore(std::string path, std::shared_ptr<StoreFailureReport> report, std::ostream& notices)
      : path_(std::move(path)), report_(std::move(report)) {
    healIfDamaged(path_, notices);
    std::string reason;
    db_ = openDatabase(path_, reason);
    if (db_)
      values_ = readAll(db_.get());
    else
      (*report_)("open the store", path_, reason);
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
    pending_[key] = std::nullopt;
  }

  std::vector<std::string> keys() const override {
    std::vector<std::string> out;
    for (const auto& [key, value] : values_) out.push_back(key);
    return out;
  }

  bool flush() override {
    std::string reason;
    if (!db_) db_ = openDatabase(path_, reason);
    if (db_) reason = writeThrough();
    if (!reason.empty()) {
      (*report_)("write the store", path_, reason);
      return false;
    }
    pending_.clear();
    return true;
  }

 private:
  // Every pending change in one transaction; why that failed, or "" when it did not.
  std::string writeThrough() {
    if (!exec(db_.get(), "BEGIN IMMEDIATE")) return reasonOf(db_.get());
    if (writePending() && exec(db_.get(), "COMMIT")) return "";
    std::string reason = reasonOf(db_.get());  // before the rollback replaces the message
    exec(db_.get(), "ROLLBACK");
    return reason;
  }

  bool writePending() {
    Statement put =
        prepare(db_.get(), "INSERT OR REPLACE INTO entries (key, value) VALUES (?1, ?2)");
    Statement erase = prepare(db_.get(), "DELETE FROM entries WHERE key = ?1");
    if (!put || !erase) return false;
    for (const auto& [key, value] : pending_) {
      sqlite3_stmt* s = value ? put.get() : erase.get();
      sqlite3_reset(s);
      if (!bindText(s, 1, key)) return false;
      if (value && !bindText(s, 2, *value)) return false;
      if (sqlite3_step(s) != SQLITE_DONE) return false;
    }
    return true;
  }

  std::string path_;
  std::shared_ptr<StoreFailureReport> report_;
  Db db_;
  std::map<std::string, std::string> values_;
  std::map<std::string, std::optional<std::string>> pending_;
};

bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

SqliteStoreOpener::SqliteStoreOpener(std::string dataDir, std::ostream& errors)
    : dataDir_(std::move(dataDir)),
      errors_(errors),
      report_(std::make_shared<StoreFailureReport>(errors)) {
  std::error_code error;  // the stores then work in memory only
  std::filesystem::create_directories(dataDir_, error);
  if (error) (*report_)("create the data folder", dataDir_, error.message());
}

SqliteStoreOpener::~SqliteStoreOpener() = default;

std::unique_ptr<KeyValueStore> SqliteStoreOpener::open(const std::string& name) {
  if (!isPlainName(name))
    throw std::invalid_argument("store name must be a plain file name: " + name);
  return std::make_unique<SqliteStore>(
      (std::filesystem::path(dataDir_) / (name + ".sqlite")).string(), report_, errors_);
}

}  // namespace rt::libs
