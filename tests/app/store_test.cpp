// LocalStore on SQLite: what is flushed survives, what is not is gone, and a flush that fails
// leaves the file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "runtime/sdl/sqlite_store.h"
#include "tests/app/app_fixture.h"

namespace {

namespace fs = std::filesystem;

using tonvika::testing::DataDir;

// Checks the SQLite store against files in a DataDir: set and remove show at once in the open
// store, flush carries them to disk, and opening the store again shows what arrived there. The
// later tests make the flush fail, by blocking the journal or the folder, and look at both sides:
// the file keeps its old values and the open store keeps its new ones. Names that could lead out
// of the folder are refused on opening.
TEST(SqliteStore, FlushedValuesSurviveAReopen) {
  DataDir dir;
  {
    rt::sdl::SqliteStoreOpener opener(dir.str());
    auto store = opener.open("AppTonvikaFree");
    EXPECT_FALSE(store->get("status"));
    store->set("status", "ok");
    store->set("dt_ultimo_acesso", "2015-3-7");
    // Quotes, a semicolon and SQL words must come back unchanged, which holds only if the value is
    // never read as part of a statement.
    store->set("email", "a'b\"; DROP TABLE entries; --@x.y");
    EXPECT_EQ(store->get("status").value_or(""), "ok");  // readable before the flush
    EXPECT_TRUE(store->flush());
    store->set("versao", "never flushed");
  }
  rt::sdl::SqliteStoreOpener opener(dir.str());
  auto store = opener.open("AppTonvikaFree");
  EXPECT_EQ(store->get("status").value_or(""), "ok");
  EXPECT_EQ(store->get("dt_ultimo_acesso").value_or(""), "2015-3-7");
  EXPECT_EQ(store->get("email").value_or(""), "a'b\"; DROP TABLE entries; --@x.y");
  EXPECT_FALSE(store->get("versao"));
  // The keys come back sorted, not in the order they were set, and "versao" is missing because
  // closing a store does not flush it.
  EXPECT_EQ(store->keys(), (std::vector<std::string>{"dt_ultimo_acesso", "email", "status"}));
}

TEST(SqliteStore, RemovedKeysAreGoneAfterTheFlush) {
  DataDir dir;
  rt::sdl::SqliteStoreOpener opener(dir.str());
  {
    auto store = opener.open("s");
    store->set("a", "1");
    store->set("b", "2");
    ASSERT_TRUE(store->flush());
    // The second flush has to delete one row and replace another, not just add new ones.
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
  rt::sdl::SqliteStoreOpener opener(dir.str());
  auto one = opener.open("one");
  auto two = opener.open("two");
  one->set("k", "1");
  ASSERT_TRUE(one->flush());
  // A flush with nothing to write counts as a success.
  ASSERT_TRUE(two->flush());
  EXPECT_FALSE(opener.open("two")->get("k"));
  EXPECT_TRUE(fs::exists(dir.path() / "one.sqlite"));
}

// The journal cannot be created where a folder of its name stands, so the transaction fails
// before it touches the file.
TEST(SqliteStore, AFailedFlushLeavesThePreviousFileAndKeepsTheChanges) {
  DataDir dir;
  rt::sdl::SqliteStoreOpener opener(dir.str());
  auto store = opener.open("AppTonvikaFree");
  store->set("status", "ok");
  store->set("versao", "2.3.13");
  ASSERT_TRUE(store->flush());

  fs::create_directory(dir.path() / "AppTonvikaFree.sqlite-journal");
  store->set("versao", "2.3.14");
  store->remove("status");
  EXPECT_FALSE(store->flush());
  EXPECT_EQ(store->get("versao").value_or(""), "2.3.14");  // nothing lost in memory

  {
    rt::sdl::SqliteStoreOpener other(dir.str());
    // The obstacle goes before the file is read, while the first store stays open with its changes
    // pending.
    fs::remove(dir.path() / "AppTonvikaFree.sqlite-journal");
    auto before = other.open("AppTonvikaFree");
    // Neither the new value nor the removal reached the file: a flush goes through whole or not at
    // all.
    EXPECT_EQ(before->get("versao").value_or(""), "2.3.13");
    EXPECT_EQ(before->get("status").value_or(""), "ok");
  }

  EXPECT_TRUE(store->flush());  // the kept changes go through on the next try
  auto after = opener.open("AppTonvikaFree");
  EXPECT_EQ(after->get("versao").value_or(""), "2.3.14");
  EXPECT_FALSE(after->get("status"));
}

TEST(SqliteStore, AnUnusableFolderGivesAStoreInMemoryWhoseFlushFails) {
  DataDir dir;
  std::ofstream(dir.path() / "file") << "x";
  // The path runs through a plain file, so the folder can be neither found nor made.
  rt::sdl::SqliteStoreOpener opener((dir.path() / "file" / "sub").string());
  auto store = opener.open("AppTonvikaFree");
  store->set("status", "ok");
  EXPECT_EQ(store->get("status").value_or(""), "ok");
  EXPECT_FALSE(store->flush());
}

TEST(SqliteStore, NamesThatLeaveTheFolderAreRefused) {
  DataDir dir;
  rt::sdl::SqliteStoreOpener opener(dir.str());
  // An empty name, the two dot names and names with a slash are refused by an exception, before a
  // store is returned.
  for (const char* name : {"", "..", "../x", "a/b", "."}) EXPECT_THROW(opener.open(name), std::invalid_argument) << name;
}

}  // namespace
