// runtime/libs/installed_data: an installed program finds its data in ../share/NAME beside it,
// wherever its prefix lies; a program without it there uses the build's folder.
#include "runtime/libs/installed_data.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/data_dir.h"

namespace {
namespace fs = std::filesystem;

TEST(InstalledData, IsFoundBesideTheProgramWhereverThePrefixLies) {
  tonvika::testing::DataDir prefix;
  fs::create_directories(prefix.path() / "bin");
  fs::create_directories(prefix.path() / "share" / "tonvika" / "art");
  const std::string program = (prefix.path() / "bin" / "tonvika").string();
  EXPECT_EQ(rt::libs::dataBesideProgram(program, "tonvika", "/build/assets"),
            (prefix.path() / "share" / "tonvika").string());
  EXPECT_EQ(rt::libs::dataBesideProgram(program, "tonvika-demo-server", "/build/content"),
            "/build/content");
  EXPECT_EQ(rt::libs::dataBesideProgram("", "tonvika", "/build/assets"), "/build/assets");
}

TEST(InstalledData, AFileInPlaceOfTheFolderIsNotTheData) {
  tonvika::testing::DataDir prefix;
  fs::create_directories(prefix.path() / "share");
  std::ofstream((prefix.path() / "share" / "tonvika").string()) << "x";
  EXPECT_EQ(rt::libs::dataBesideProgram((prefix.path() / "bin" / "tonvika").string(), "tonvika",
                                        "/build/assets"),
            "/build/assets");
}

TEST(InstalledData, TheRunningProgramIsThisTestProgram) {
  EXPECT_EQ(fs::path(rt::libs::runningProgram()).filename(), "tonvika_runtime_libs_tests");
}

}  // namespace
