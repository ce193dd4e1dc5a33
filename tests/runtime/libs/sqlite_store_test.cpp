// runtime/libs/sqlite_store: LocalStore on SQLite.
// What is flushed survives, what is not is gone, and a flush that fails leaves the file as it
// was. A store file that cannot be read is kept aside and a new store starts; a store locked by
// another writer for a moment is waited for.
#include "runtime/libs/sqlite_store.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "tests/support/data_dir.h"
#include "tests/support/test_names.h"

namespace {

namespace fs = std::filesystem;

using ::testing::ElementsAre;
using tonvika::testing::DataDir;

// The line that reports a store that cannot be written: what failed, where and why.
auto reportOf(const std::string& failed, const fs::path& path, const std::string& reason) {
  using namespace ::testing;
  // The start and the end of the line are matched exactly, while the reason may stand anywhere
  // between them, so other wording around it does not matter.
  return AllOf(StartsWith("tonvika: " + failed + " " + path.string() + ": "), HasSubstr(reason),
               EndsWith("; the app runs on, but what it stores is lost when it quits"));
}

// Splits the captured output so that a test can check how many lines were reported. getline drops
// the final newline without adding an empty entry: "a\nb\n" gives two lines, and no output gives
// an empty vector.
std::vector<std::string> lines(const std::ostringstream& out) {
  std::vector<std::string> result;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

TEST(SqliteStore, FlushedValuesSurviveAReopen) {
  DataDir dir;
  {
    // The block destroys the store and its opener, so the values checked after it can only come
    // from the file.
    rt::libs::SqliteStoreOpener opener(dir.str());
    auto store = opener.open("AppTonvikaFree");
    EXPECT_FALSE(store->get("status"));
    store->set("status", "ok");
    store->set("dt_ultimo_acesso", "2015-3-7");
    // Both kinds of quote and an SQL statement: the value must be stored as data and come back
    // unchanged.
    store->set("email", "a'b\"; DROP TABLE entries; --@x.y");
    EXPECT_EQ(store->get("status").value_or(""), "ok");  // readable before the flush
    EXPECT_TRUE(store->flush());
    // Set after the last flush, so closing the store must not write it.
    store->set("versao", "never flushed");
  }
  rt::libs::SqliteStoreOpener opener(dir.str());
  auto store = opener.open("AppTonvikaFree");
  EXPECT_EQ(store->get("status").value_or(""), "ok");
  EXPECT_EQ(store->get("dt_ultimo_acesso").value_or(""), "2015-3-7");
  EXPECT_EQ(store->get("email").value_or(""), "a'b\"; DROP TABLE entries; --@x.y");
  EXPECT_FALSE(store->get("versao"));
  // The comparison depends on order: keys come back sorted, not in the order they were set.
  EXPECT_EQ(store->keys(), (std::vector<std::string>{"dt_ultimo_acesso", "email", "status"}));
}

TEST(SqliteStore, RemovedKeysAreGoneAfterTheFlush) {
  DataDir dir;
  rt::libs::SqliteStoreOpener opener(dir.str());
  {
    auto store = opener.open("s");
    store->set("a", "1");
    store->set("b", "2");
    ASSERT_TRUE(store->flush());
    // Both keys are already in the file, so this flush has to delete one row and replace the
    // other, not just add rows.
    store->remove("a");
    store->set("b", "3");
    ASSERT_TRUE(store->flush());
  }
  auto store = opener.open("s");
  EXPECT_FALSE(store->get("a"));
  EXPECT_EQ(store->get("b").value_or(""), "3");
}

TEST(SqliteStore, StoresAreSeparateFilesByName) {
  DataDir dir;
  rt::libs::SqliteStoreOpener opener(dir.str());
  auto one = opener.open("one");
  auto two = opener.open("two");
  one->set("k", "1");
  ASSERT_TRUE(one->flush());
  // Nothing was set in this store; a flush without changes still succeeds.
  ASSERT_TRUE(two->flush());
  EXPECT_FALSE(opener.open("two")->get("k"));
  EXPECT_TRUE(fs::exists(dir.path() / "one.sqlite"));
}

// The journal cannot be created where a folder of its name stands, so the transaction fails
// before it touches the file.
TEST(SqliteStore, AFailedFlushLeavesThePreviousFileAndKeepsTheChanges) {
  DataDir dir;
  std::ostringstream errors;
  rt::libs::SqliteStoreOpener opener(dir.str(), errors);
  auto store = opener.open("AppTonvikaFree");
  store->set("status", "ok");
  store->set("versao", "2.3.13");
  ASSERT_TRUE(store->flush());

  // An empty folder is enough to block the journal, and fs::remove can take it away again later.
  fs::create_directory(dir.path() / "AppTonvikaFree.sqlite-journal");
  store->set("versao", "2.3.14");
  store->remove("status");
  EXPECT_FALSE(store->flush());
  EXPECT_EQ(store->get("versao").value_or(""), "2.3.14");  // nothing lost in memory
  // The second failure must return false too but add no line: the check below expects exactly one
  // for both.
  EXPECT_FALSE(store->flush());
  EXPECT_THAT(lines(errors),
              ElementsAre(reportOf("cannot write the store", dir.path() / "AppTonvikaFree.sqlite",
                                   "(Is a directory)")));

  {
    // A separate opener reads what is on disk while the first store still holds its unflushed
    // changes. The file must show the old state whole, 2.3.13 with status ok, and not a mix of old
    // and new.
    rt::libs::SqliteStoreOpener other(dir.str());
    fs::remove(dir.path() / "AppTonvikaFree.sqlite-journal");
    auto before = other.open("AppTonvikaFree");
    EXPECT_EQ(before->get("versao").value_or(""), "2.3.13");
    EXPECT_EQ(before->get("status").value_or(""), "ok");
  }

  EXPECT_TRUE(store->flush());  // the kept changes go through on the next try
  auto after = opener.open("AppTonvikaFree");
  EXPECT_EQ(after->get("versao").value_or(""), "2.3.14");
  EXPECT_FALSE(after->get("status"));
}

// A folder that cannot be made or a file that cannot be opened: the stores work in memory,
// and one line (for the first failure of the run) says where and why.
TEST(SqliteStore, AnUnusableFolderOrFileGivesStoresInMemoryAndOneLine) {
  // Each case picks one obstacle through dataDir; path is the place the reported line has to name,
  // which for the link is the store file and not the folder.
  struct Case {
    const char* what;
    std::string dataDir;  // below the test's folder
    std::string path;     // what the line names, below the test's folder
    std::string failed;
    std::string reason;
  };
  const Case cases[] = {
      {"a folder below a file", "file/sub", "file/sub", "cannot create the data folder",
       "Not a directory"},
      {"a file in the folder's place", "file", "file", "cannot create the data folder",
       "Not a directory"},
      {"a link to itself in the store's place", "loop", "loop/AppTonvikaFree.sqlite",
       "cannot open the store", "(Too many levels of symbolic links)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataDir dir;
    // All the obstacles are created for every case, and the data folder chosen below decides which
    // one is met.
    std::ofstream(dir.path() / "file") << "x";
    fs::create_directories(dir.path() / "loop");
    // The target is relative to the link's own folder, so the link resolves to itself and opening
    // it fails with the symbolic link error.
    fs::create_symlink("AppTonvikaFree.sqlite", dir.path() / "loop" / "AppTonvikaFree.sqlite");
    std::ostringstream errors;
    rt::libs::SqliteStoreOpener opener((dir.path() / c.dataDir).string(), errors);
    auto store = opener.open("AppTonvikaFree");
    // A second store from the same opener fails as well, yet the opener reports only once for
    // both.
    auto other = opener.open("AppTonvikaFree");
    store->set("status", "ok");
    EXPECT_EQ(store->get("status").value_or(""), "ok");
    EXPECT_FALSE(store->flush());
    EXPECT_FALSE(other->flush());
    EXPECT_THAT(lines(errors), ElementsAre(reportOf(c.failed, dir.path() / c.path, c.reason)));
  }
}

// The name becomes NAME.sqlite in the data folder, so empty names, dots and separators are
// refused. This is an exception, unlike an unusable folder, which still gives a store in memory.
TEST(SqliteStore, NamesThatLeaveTheFolderAreRefused) {
  DataDir dir;
  rt::libs::SqliteStoreOpener opener(dir.str());
  for (const char* name : {"", "..", "../x", "a/b", "."})
    EXPECT_THROW(opener.open(name), std::invalid_argument) << name;
}

const char* const kStore = "AppTonvikaFree";

// Reads in binary so that the bytes can be compared exactly; a file that cannot be opened gives an
// empty string.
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
    // The inner block closes the store before its file is read and removed.
    rt::libs::SqliteStoreOpener opener(dir.str());
    auto store = opener.open(kStore);
    store->set("status", "ok");
    store->flush();
  }
  fs::path file = dir.path() / (std::string(kStore) + ".sqlite");
  std::string bytes = readFile(file);
  // The folder is left without a store, so the caller can write its damaged copy under the same
  // name.
  fs::remove(file);
  return bytes;
}

// sqlite3_open creates the file if it is missing, so this can also build a database the app did
// not make.
void execSql(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The damage function gets the test's folder and the store's path, and must leave something at
// that path that cannot be used as a store.
struct DamageCase {
  const char* what;
  std::function<void(const DataDir&, const fs::path&)> damage;
};

class DamagedStore : public ::testing::TestWithParam<DamageCase> {};

// Damages the store's place, opens it through the app's code, and checks three things: the new
// store works and lasts, the damaged one still exists unchanged under another name, and one line
// tells where it went.
TEST_P(DamagedStore, IsKeptAsideAndANewOneStarts) {
  DataDir dir;
  fs::path file = dir.path() / (std::string(kStore) + ".sqlite");
  GetParam().damage(dir, file);
  // Taken after the damage and before the opener runs, because opening moves the original away. A
  // folder has no bytes to compare, so only its kind is remembered.
  bool wasFolder = fs::is_directory(file);
  std::string before = wasFolder ? "" : readFile(file);

  std::ostringstream errors;
  {
    rt::libs::SqliteStoreOpener opener(dir.str(), errors);
    auto store = opener.open(kStore);
    EXPECT_FALSE(store->get("status"));
    store->set("status", "ok");
    EXPECT_TRUE(store->flush());
  }
  // A fresh opener has to accept the replacement as healthy. It shares the error stream, so a
  // second report or a second copy set aside would fail the counts below.
  EXPECT_EQ(rt::libs::SqliteStoreOpener(dir.str(), errors).open(kStore)->get("status"), "ok");

  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // rfind with position 0 tests for a prefix; whatever follows "damaged-" is left open.
    if (entry.path().filename().string().rfind(std::string(kStore) + ".sqlite.damaged-", 0) == 0)
      aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(fs::is_directory(aside[0]), wasFolder);
  if (!wasFolder) {
    EXPECT_EQ(readFile(aside[0]), before);
  }
  std::string said = errors.str();
  // Each report ends in a newline, so counting newlines counts the lines.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_THAT(said, ::testing::HasSubstr("it was kept as " + aside[0].string()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStore,
    ::testing::Values(DamageCase{"RandomBytes",
                                 [](const DataDir&, const fs::path& f) {
                                   // These bytes lack the header that SQLite files start with.
                                   writeFile(f, std::string(3000, '\x5A'));
                                 }},
                      DamageCase{"CutShort",
                                 [](const DataDir& d, const fs::path& f) {
                                   // The start of the file is intact, but what it describes is
                                   // missing after byte 1500.
                                   writeFile(f, healthyStoreBytes(d).substr(0, 1500));
                                 }},
                      DamageCase{"PagesOverwritten",
                                 [](const DataDir& d, const fs::path& f) {
                                   std::string bytes = healthyStoreBytes(d);
                                   // Starts after SQLite's 100-byte header, so the file still
                                   // looks like a database while its pages are nonsense. Each byte
                                   // keeps the low 8 bits of i * 7: at i = 100 that is 700, which
                                   // gives 0xBC.
                                   for (std::size_t i = 100; i < bytes.size(); ++i)
                                     bytes[i] = char(i * 7);
                                   writeFile(f, bytes);
                                 }},
                      DamageCase{"OtherColumns",
                                 [](const DataDir&, const fs::path& f) {
                                   // A sound SQLite file whose entries table has the wrong
                                   // columns, so the damage lies in the schema and not in the
                                   // bytes.
                                   execSql(f, "CREATE TABLE entries (a INTEGER, b BLOB)");
                                 }},
                      DamageCase{
                          "FolderInItsPlace",
                          [](const DataDir&, const fs::path& f) { fs::create_directory(f); }}),
    tonvika::testing::NamedByWhat());

TEST(SqliteStore, AHealthyStoreIsNotMoved) {
  DataDir dir;
  std::ostringstream errors;
  // an empty store, then one with a value
  rt::libs::SqliteStoreOpener(dir.str(), errors).open(kStore);
  {
    // The opener is a temporary destroyed at the end of this statement, so a store must work on
    // without the opener that made it.
    auto store = rt::libs::SqliteStoreOpener(dir.str(), errors).open(kStore);
    store->set("email", "ana@exemplo.com");
    ASSERT_TRUE(store->flush());
  }
  EXPECT_EQ(rt::libs::SqliteStoreOpener(dir.str(), errors).open(kStore)->get("email"),
            "ana@exemplo.com");
  // One entry in the folder means that no copy was set aside and no journal was left behind.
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
  // A second connection in this process plays the other writer. Its INSERT below needs the entries
  // table, which exists because opening the store already created it, before any flush.
  ASSERT_EQ(sqlite3_open((dir.path() / (std::string(kStore) + ".sqlite")).c_str(), &other),
            SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, so it is held before the flush starts.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO entries VALUES ('versao', '2.3.14')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The lock has to be released from another thread, since this one is blocked inside flush
  // meanwhile.
  std::thread writer([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // holds the lock this long
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  bool flushed = store->flush();
  // Joined before closing, as the thread still uses the connection for its COMMIT.
  writer.join();
  sqlite3_close(other);
  EXPECT_TRUE(flushed) << errors.str();
  auto reopened = rt::libs::SqliteStoreOpener(dir.str(), errors).open(kStore);
  EXPECT_EQ(reopened->get("status"), "ok");
  // The flushing store never read this key, so its flush must write only its own changes and leave
  // the other writer's row in place.
  EXPECT_EQ(reopened->get("versao"), "2.3.14");
}

}  // namespace
