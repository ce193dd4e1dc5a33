// app/program_options: the tonvika program's command line (the app's options and the window's,
// read by one parser), its help and its default data folder.
#include "app/program_options.h"

#include <gtest/gtest.h>

#include "shell/app_state.h"

#include "app/script.h"

namespace tonvika::testing {
namespace {

using Args = std::vector<std::string>;

TEST(ProgramOptions, ReadsTheAppsOptionsAndTheWindows) {
  ProgramOptions o;
  // readProgramOptions fills the struct passed to it and returns nothing on success; a returned
  // string is the error message. The assertion stops the test early because the fields mean little
  // after a failure.
  ASSERT_EQ(readProgramOptions({"--screen", "1200x1600", "--data-dir", "/tmp/d", "--script", "-",
                                "--server", "http://127.0.0.1:9000", "--zoom", "0.5", "--embed",
                                "http://127.0.0.1:9000/embed", "--screenshots", "shots"},
                               o),
            std::nullopt);
  EXPECT_EQ(o.dataDir, "/tmp/d");
  EXPECT_EQ(o.script, "-");
  EXPECT_EQ(o.server, "http://127.0.0.1:9000/");
  EXPECT_EQ(o.embed, "http://127.0.0.1:9000/embed/");
  EXPECT_FALSE(o.help);
  EXPECT_EQ(o.desktop.screenWidth, 1200);
  EXPECT_EQ(o.desktop.screenHeight, 1600);
  EXPECT_DOUBLE_EQ(o.desktop.zoom, 0.5);
  EXPECT_EQ(o.desktop.screenshotDir, "shots");
}

TEST(ProgramOptions, WithoutOptionsTheDefaultsStay) {
  ProgramOptions o;
  ASSERT_EQ(readProgramOptions({}, o), std::nullopt);
  EXPECT_EQ(o.dataDir, "");
  EXPECT_EQ(o.script, "");  // the window
  EXPECT_EQ(o.server, "");
  EXPECT_EQ(o.desktop.screenWidth, 1080);
  EXPECT_EQ(o.desktop.screenHeight, 1920);
  // Zero stands for no zoom given. It cannot be confused with a choice of the user, since an
  // explicit --zoom 0 is refused.
  EXPECT_DOUBLE_EQ(o.desktop.zoom, 0);
  EXPECT_EQ(o.desktop.screenshotDir, ".");
}

TEST(ProgramOptions, ARepeatedOptionKeepsItsLastValue) {
  ProgramOptions o;
  // Also mixes the two spellings, "--screen 720x1280" and "--screen=1080x2400"; the later one wins
  // whichever form it has. The second server address already ends in a slash and must not get
  // another.
  ASSERT_EQ(readProgramOptions(
                {"--screen", "720x1280", "--server", "https://a.example", "--screen=1080x2400",
                 "--server", "http://b.example/x/", "--data-dir", "a", "--data-dir", "b"},
                o),
            std::nullopt);
  EXPECT_EQ(o.desktop.screenWidth, 1080);
  EXPECT_EQ(o.desktop.screenHeight, 2400);
  EXPECT_EQ(o.server, "http://b.example/x/");
  EXPECT_EQ(o.dataDir, "b");
}

TEST(ProgramOptions, HelpIsAskedForByEitherName) {
  for (const char* name : {"-h", "--help"}) {
    ProgramOptions o;
    // Asking for help is not an error: the parser only sets the flag and still reads the other
    // options, leaving the printing to its caller.
    EXPECT_EQ(readProgramOptions({"--zoom", "2", name}, o), std::nullopt) << name;
    EXPECT_TRUE(o.help) << name;
  }
}

TEST(ProgramOptions, AMalformedOneGivesAOneLineMessage) {
  struct Case {
    Args args;
    const char* message;  // a part of the message
  };
  // Some rows fix the wording, the others only that the message names the option at fault. Several
  // start with a valid number and go wrong after it, such as "1080x1920x3" and "1x", so a parser
  // that stops at the first character it cannot use would wrongly accept them.
  const Case cases[] = {
      {{"--screen", "1080"}, "--screen: wants WIDTHxHEIGHT"},
      {{"--screen", "0x1920"}, "not \"0x1920\""},
      {{"--screen", "axb"}, "--screen"},
      {{"--screen", "1080x1920x3"}, "--screen"},
      {{"--screen", "1080x"}, "--screen"},
      {{"--screen", "123456x10"}, "--screen"},
      {{"--screen", "-1080x1920"}, "--screen"},
      {{"--screen"}, "--screen"},
      {{"--zoom", "-1"}, "--zoom: wants a number above 0 and up to 8"},
      {{"--zoom", "big"}, "--zoom"},
      {{"--zoom", "0"}, "--zoom"},
      {{"--zoom", "8.5"}, "--zoom"},
      {{"--zoom", "1x"}, "--zoom"},
      // every value is checked, not only the last
      {{"--zoom", "big", "--zoom", "2"}, "not \"big\""},
      {{"--data-dir"}, "--data-dir"},
      {{"--data-dir", ""}, "--data-dir: needs a value"},
      {{"--script"}, "--script"},
      {{"--script", ""}, "--script: needs a value"},
      {{"--server", "ftp://x/"},
       "--server: wants an http:// or https:// address, not \"ftp://x/\""},
      {{"--server", "127.0.0.1:8787"}, "--server"},
      {{"--server", ""}, "--server"},
      {{"--server"}, "--server"},
      {{"--embed", "file:///tmp/embed/"}, "--embed"},
      {{"--embed"}, "--embed"},
      {{"--bogus"}, "unknown option --bogus (see --help)"},
      {{"--data-dir", "d", "stray", "other"}, "unknown option stray"},
      {{"--help", "--screen", "big"}, "--screen"},  // a mistake wins over the help
  };
  for (const Case& c : cases) {
    ProgramOptions o;
    auto error = readProgramOptions(c.args, o);
    // Must be an assertion that ends the test, because the lines below dereference the message.
    ASSERT_TRUE(error) << c.args[0];
    EXPECT_NE(error->find(c.message), std::string::npos) << *error;
    EXPECT_EQ(error->find('\n'), std::string::npos) << *error;
    // A refused size may not leave half of itself behind. The row "123456x10" would show this, as
    // its width would replace 1080; "1080x" could not, its width being the default anyway.
    EXPECT_EQ(o.desktop.screenWidth, 1080) << *error;
  }
}

TEST(ProgramOptions, TheHelpDescribesEveryOptionThenTheScriptCommands) {
  const std::string help = usage();
  // The runner's own command list must appear unchanged right under its heading, so a command
  // added there reaches the help without a second list to maintain.
  const std::size_t commands = help.find("Script commands:\n" + ScriptRunner::commandHelp());
  ASSERT_NE(commands, std::string::npos) << help;
  EXPECT_LT(help.find("Tonvika for singing lessons"), help.find("Usage: tonvika [OPTIONS]"));
  // Each name is searched for with a line break and two spaces before it and two spaces after it.
  // That finds the option's own entry, not a mention inside another description, and the position
  // check keeps it above the script commands.
  for (const char* option :
       {"-h,--help", "--version", "--screen WxH", "--zoom Z", "--screenshots DIR", "--data-dir DIR",
        "--server URL", "--embed URL", "--script FILE"}) {
    // and its description after it
    std::size_t at = help.find("\n  " + std::string(option) + "  ");
    ASSERT_NE(at, std::string::npos) << option;
    EXPECT_LT(at, commands) << option;
  }
  EXPECT_NE(help.find("(default 1080x1920)"), std::string::npos);
}

// The version printed is the release's, which is also the one the app checks against the
// server's.
TEST(ProgramOptions, VersionPrintsTheReleaseTheAppChecks) {
  ProgramOptions o;
  ASSERT_EQ(readProgramOptions({"--version"}, o), std::nullopt);
  EXPECT_TRUE(o.version);
  EXPECT_FALSE(o.help);
  // A newly made AppState supplies the expected number, so the test needs no change at a release
  // and fails if the printed version and the one the app compares ever differ.
  EXPECT_EQ(versionText(), "tonvika " + AppState().ref_versao + "\n");
}

TEST(ProgramOptions, TheDataFolderFollowsTheDesktopsConventions) {
  // The first argument is the desktop's data folder, the second the home folder. The first wins
  // when it has a value; empty and null both count as unset and lead to .local/share under the
  // home folder.
  EXPECT_EQ(defaultDataDir("/x/data", "/home/ana"), "/x/data/tonvika");
  EXPECT_EQ(defaultDataDir("", "/home/ana"), "/home/ana/.local/share/tonvika");
  EXPECT_EQ(defaultDataDir(nullptr, "/home/ana"), "/home/ana/.local/share/tonvika");
  // With neither folder known, the result is a relative path, so the data lands in whatever
  // directory the program was started from.
  EXPECT_EQ(defaultDataDir(nullptr, nullptr), "tonvika-data");
}

}  // namespace
}  // namespace tonvika::testing
