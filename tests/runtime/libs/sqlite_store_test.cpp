// LocalStore on SQLite: what is flushed survives, what is not is gone, and a flush that fails
// leaves the file as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "runtime/libs/sqlite_store.h"
#include "tests/support/app_fixture.h"

namespace {

namespace fs = std::filesystem;

using ::testing::ElementsAre;
using tonvika::testing::DataDir;

// The line that reports a store that cannot be written: what failed, where and why.
auto reportOf(const std::string& failed, const fs::path& path, const std::string& reason) {
  using namespace ::testing;
  return AllOf(StartsWith("tonvika: " + failed + " " + path.string() + ": "), HasSubstr(reason),
               EndsWith("; the app runs on, but what it stores is lost when it quits"));
}

std::vector<std::string> lines(const std::ostringstream& out) {
  std::vector<std::string> result;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

TEST(SqliteStore, FlushedValuesSurviveAReopen) {
  DataDir dir;
  {
    rt::libs::SqliteStoreOpener opener(dir.str());
    auto store = opener.open("AppTonvikaFree");
    EXPECT_FALSE(store->get("status"));
    store->set("status", "ok");
    store->set("dt_ultimo_acesso", "2015-3-7");
    store->set("email", "a'b\"; DROP TABLE entries; --@x.y");
    EXPECT_EQ(store->get("status").value_or(""), "ok");  // readable before the flush
    EXPECT_TRUE(store->flush());
    store->set("versao", "never flushed");
  }
  rt::libs::SqliteStoreOpener opener(dir.str());
  auto store = opener.open("AppTonvikaFree");
  EXPECT_EQ(store->get("status").value_or(""), "ok");
  EXPECT_EQ(store->get("dt_ultimo_acesso").value_or(""), "2015-3-7");
  EXPECT_EQ(store->get("email").value_or(""), "a'b\"; DROP TABLE entries; --@x.y");
  EXPECT_FALSE(store->get("versao"));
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

  fs::create_directory(dir.path() / "AppTonvikaFree.sqlite-journal");
  store->set("versao", "2.3.14");
  store->remove("status");
  EXPECT_FALSE(store->flush());
  EXPECT_EQ(store->get("versao").value_or(""), "2.3.14");  // nothing lost in memory
  EXPECT_FALSE(store->flush());
  EXPECT_THAT(lines(errors), ElementsAre(reportOf("cannot write the store", dir.path() / "AppTonvikaFree.sqlite",
                                                 "(Is a directory)")));

  {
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
  struct Case {
    const char* what;
    std::string dataDir;  // below the test's folder
    std::string path;     // what the line names, below the test's folder
    std::string failed;
    std::string reason;
  };
  const Case cases[] = {
      {"a folder below a file", "file/sub", "file/sub", "cannot create the data folder", "Not a directory"},
      {"a file in the folder's place", "file", "file", "cannot create the data folder", "Not a directory"},
      {"a link to itself in the store's place", "loop", "loop/AppTonvikaFree.sqlite", "cannot open the store",
       "(Too many levels of symbolic links)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataDir dir;
    std::ofstream(dir.path() / "file") << "x";
    fs::create_directories(dir.path() / "loop");
    fs::create_symlink("AppTonvikaFree.sqlite", dir.path() / "loop" / "AppTonvikaFree.sqlite");
    std::ostringstream errors;
    rt::libs::SqliteStoreOpener opener((dir.path() / c.dataDir).string(), errors);
    auto store = opener.open("AppTonvikaFree");
    auto other = opener.open("AppTonvikaFree");
    store->set("status", "ok");
    EXPECT_EQ(store->get("status").value_or(""), "ok");
    EXPECT_FALSE(store->flush());
    EXPECT_FALSE(other->flush());
    EXPECT_THAT(lines(errors), ElementsAre(reportOf(c.failed, dir.path() / c.path, c.reason)));
  }
}

TEST(SqliteStore, NamesThatLeaveTheFolderAreRefused) {
  DataDir dir;
  rt::libs::SqliteStoreOpener opener(dir.str());
  for (const char* name : {"", "..", "../x", "a/b", "."}) EXPECT_THROW(opener.open(name), std::invalid_argument) << name;
}

}  // namespace
