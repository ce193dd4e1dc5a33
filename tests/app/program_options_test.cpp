// app/program_options: the tonvika program's own options and its default data folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_options.h"

namespace tonvika {
namespace {

TEST(ProgramOptions, TakesItsOwnAndLeavesTheRest) {
  std::vector<std::string> args = {"--screen", "1200x1600", "--data-dir", "/tmp/d", "--script", "-",
                                   "--server", "http://127.0.0.1:9000", "--zoom", "0.5",
                                   "--embed", "http://127.0.0.1:9000/embed"};
  ProgramOptions o;
  ASSERT_FALSE(takeProgramOptions(args, o));
  EXPECT_EQ(o.dataDir, "/tmp/d");
  EXPECT_TRUE(o.scripted);
  EXPECT_EQ(o.script, "-");
  EXPECT_EQ(o.server, "http://127.0.0.1:9000/");
  EXPECT_EQ(o.embed, "http://127.0.0.1:9000/embed/");
  EXPECT_FALSE(o.help);
  EXPECT_EQ(args, (std::vector<std::string>{"--screen", "1200x1600", "--zoom", "0.5"}));
}

TEST(ProgramOptions, MalformedOnesGiveAMessage) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--data-dir"}, {"--script"},
                                        {"--server", "ftp://x/"}, {"--server", "127.0.0.1:8787"},
                                        {"--embed", "file:///tmp/embed/"}, {"--embed"}}) {
    ProgramOptions o;
    auto error = takeProgramOptions(args, o);
    ASSERT_TRUE(error) << args[0];
    EXPECT_NE(error->find(args[0]), std::string::npos);
  }
}

TEST(ProgramOptions, TheDataFolderFollowsTheDesktopsConventions) {
  EXPECT_EQ(defaultDataDir("/x/data", "/home/ana"), "/x/data/tonvika");
  EXPECT_EQ(defaultDataDir("", "/home/ana"), "/home/ana/.local/share/tonvika");
  EXPECT_EQ(defaultDataDir(nullptr, "/home/ana"), "/home/ana/.local/share/tonvika");
  EXPECT_EQ(defaultDataDir(nullptr, nullptr), "tonvika-data");
}

}  // namespace
}  // namespace tonvika
