// A store file that cannot be read is kept aside and a new store starts; a store locked by
// another writer for a moment is waited for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "runtime/libs/sqlite_store.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_names.h"

namespace {

namespace fs = std::filesystem;
using tonvika::testing::DataDir;

// Checks what opening and flushing the SQLite store do when its file is damaged, healthy or locked
// by someone else. Each damage case puts something unusable at the store's path; one shared test
// body then opens the store, writes to it, opens it again and looks for one file kept aside and
// one line of report. The other tests show that a healthy file stays where it is and that a flush
// waits for another writer.
const char* const kStore = "AppTonvikaFree";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A store as the app writes it, with one value.
std::string healthyStoreBytes(const DataDir& dir) {
  {
    // Store and opener end with this block, so the file is closed and complete before its bytes
    // are read.
    rt::libs::SqliteStoreOpener opener(dir.str());
    auto store = opener.open(kStore);
    store->set("status", "ok");
    store->flush();
  }
  fs::path file = dir.path() / (std::string(kStore) + ".sqlite");
  std::string bytes = readFile(file);
  // The folder is left without a store, so the caller's damaged bytes are the one thing found
  // there.
  fs::remove(file);
  return bytes;
}

void execSql(const fs::path& file, const char* sql) {
  // sqlite3_open creates a missing file, which lets OtherColumns build its database from nothing.
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

struct DamageCase {
  const char* what;
  // Gets the folder and the store's path, and must leave something at that path.
  std::function<void(const DataDir&, const fs::path&)> damage;
};

class DamagedStore : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedStore, IsKeptAsideAndANewOneStarts) {
  DataDir dir;
  fs::path file = dir.path() / (std::string(kStore) + ".sqlite");
  GetParam().damage(dir, file);
  bool wasFolder = fs::is_directory(file);
  // A folder has no bytes to compare, so for it the test checks the kind alone.
  std::string before = wasFolder ? "" : readFile(file);

  std::ostringstream errors;
  {
    rt::libs::SqliteStoreOpener opener(dir.str(), errors);
    auto store = opener.open(kStore);
    EXPECT_FALSE(store->get("status"));
    store->set("status", "ok");
    EXPECT_TRUE(store->flush());
  }
  // A second opener reads the new store from disk. It reports to the same stream, so a complaint
  // on this reopening would show up in the line count below.
  EXPECT_EQ(rt::libs::SqliteStoreOpener(dir.str(), errors).open(kStore)->get("status"), "ok");

  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind(std::string(kStore) + ".sqlite.damaged-", 0) == 0) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(fs::is_directory(aside[0]), wasFolder);
  if (!wasFolder) {
    EXPECT_EQ(readFile(aside[0]), before);
  }
  std::string said = errors.str();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_THAT(said, ::testing::HasSubstr("it was kept as " + aside[0].string()));
}

// The cases range from bytes that are no database to a valid database whose entries table has
// other columns, and a folder under the file's name.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStore,
    ::testing::Values(
        DamageCase{"RandomBytes", [](const DataDir&, const fs::path& f) { writeFile(f, std::string(3000, '\x5A')); }},
        DamageCase{"CutShort",
                   [](const DataDir& d, const fs::path& f) { writeFile(f, healthyStoreBytes(d).substr(0, 1500)); }},
        DamageCase{"PagesOverwritten",
                   [](const DataDir& d, const fs::path& f) {
                     std::string bytes = healthyStoreBytes(d);
                     // The first 100 bytes are SQLite's file header and stay whole, so the file
                     // still passes for a database and the damage lies in its pages. Byte 100, for
                     // one, becomes 700 mod 256, or 188.
                     for (std::size_t i = 100; i < bytes.size(); ++i) bytes[i] = char(i * 7);
                     writeFile(f, bytes);
                   }},
        DamageCase{"OtherColumns",
                   [](const DataDir&, const fs::path& f) { execSql(f, "CREATE TABLE entries (a INTEGER, b BLOB)"); }},
        DamageCase{"FolderInItsPlace", [](const DataDir&, const fs::path& f) { fs::create_directory(f); }}),
    tonvika::testing::NamedByWhat());

TEST(SqliteStore, AHealthyStoreIsNotMoved) {
  DataDir dir;
  std::ostringstream errors;
  rt::libs::SqliteStoreOpener(dir.str(), errors).open(kStore);  // an empty store, then one with a value
  {
    auto store = rt::libs::SqliteStoreOpener(dir.str(), errors).open(kStore);
    store->set("email", "ana@exemplo.com");
    ASSERT_TRUE(store->flush());
  }
  EXPECT_EQ(rt::libs::SqliteStoreOpener(dir.str(), errors).open(kStore)->get("email"), "ana@exemplo.com");
  // One entry means that nothing was moved aside and no journal stayed behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(errors.str(), "");
}

// Another process in the middle of a write: the flush waits for its lock instead of failing.
TEST(SqliteStore, AFlushWaitsForAnotherWritersLock) {
  DataDir dir;
  std::ostringstream errors;
  rt::libs::SqliteStoreOpener opener(dir.str(), errors);
  auto store = opener.open(kStore);
  store->set("status", "ok");

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / (std::string(kStore) + ".sqlite")).c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once instead of at the first write, and the row stays
  // uncommitted until the thread's COMMIT.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO entries VALUES ('versao', '2.3.14')", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  std::thread writer([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // holds the lock this long
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  bool flushed = store->flush();
  // The thread uses this connection, so it has to finish before the connection is closed.
  writer.join();
  sqlite3_close(other);
  EXPECT_TRUE(flushed) << errors.str();
  // Both rows must be there: the flush adds its own value and keeps what the other writer stored
  // while it waited.
  auto reopened = rt::libs::SqliteStoreOpener(dir.str(), errors).open(kStore);
  EXPECT_EQ(reopened->get("status"), "ok");
  EXPECT_EQ(reopened->get("versao"), "2.3.14");
}

}  // namespace
