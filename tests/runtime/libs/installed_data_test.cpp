// runtime/libs/installed_data: an installed program finds its data in ../share/NAME and its
// modules in ../lib beside it, wherever its prefix lies; without them there, the build's.
#include "runtime/libs/installed_data.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/data_dir.h"

namespace {
namespace fs = std::filesystem;

// Most tests here lay out a prefix in a folder of their own, pass the path a program would have in
// its bin, and check whether the lookup returns the path under the prefix or the fallback given as
// last argument. The last one checks the name of the running executable.
TEST(InstalledData, IsFoundBesideTheProgramWhereverThePrefixLies) {
  tonvika::testing::DataDir prefix;
  fs::create_directories(prefix.path() / "bin");
  fs::create_directories(prefix.path() / "share" / "tonvika" / "art");
  const std::string program = (prefix.path() / "bin" / "tonvika").string();
  EXPECT_EQ(rt::libs::dataBesideProgram(program, "tonvika", "/build/assets"),
            (prefix.path() / "share" / "tonvika").string());
  // The prefix has no share/tonvika-demo-server, so the fallback comes back unchanged, though data
  // of another name is there.
  EXPECT_EQ(rt::libs::dataBesideProgram(program, "tonvika-demo-server", "/build/content"),
            "/build/content");
  // An empty program path leaves nothing to search beside.
  EXPECT_EQ(rt::libs::dataBesideProgram("", "tonvika", "/build/assets"), "/build/assets");
}

TEST(InstalledData, AFileInPlaceOfTheFolderIsNotTheData) {
  tonvika::testing::DataDir prefix;
  fs::create_directories(prefix.path() / "share");
  // The name matches but it is a regular file, so existence alone must not be enough.
  std::ofstream((prefix.path() / "share" / "tonvika").string()) << "x";
  EXPECT_EQ(rt::libs::dataBesideProgram((prefix.path() / "bin" / "tonvika").string(), "tonvika",
                                        "/build/assets"),
            "/build/assets");
}

TEST(InstalledData, AModuleIsFoundBesideTheProgramOnlyWhenItIsThere) {
  tonvika::testing::DataDir prefix;
  fs::create_directories(prefix.path() / "lib" / "tonvika");
  // Neither bin nor the program is created in this test, so the lookup has to work from the path
  // alone.
  const std::string program = (prefix.path() / "bin" / "tonvika").string();
  EXPECT_EQ(rt::libs::fileBesideProgram(program, "lib/tonvika/page.so", "/build/page.so"),
            "/build/page.so");
  std::ofstream((prefix.path() / "lib" / "tonvika" / "page.so").string()) << "x";
  EXPECT_EQ(rt::libs::fileBesideProgram(program, "lib/tonvika/page.so", "/build/page.so"),
            (prefix.path() / "lib" / "tonvika" / "page.so").string());
  EXPECT_EQ(rt::libs::fileBesideProgram(program, "lib/tonvika", "/build/page.so"),
            "/build/page.so");  // a folder is no module
}

TEST(InstalledData, TheRunningProgramIsThisTestProgram) {
  EXPECT_EQ(fs::path(rt::libs::runningProgram()).filename(), "tonvika_runtime_libs_tests");
}

}  // namespace
