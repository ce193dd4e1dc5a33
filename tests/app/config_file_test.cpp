// app/config_file: the configuration file that names the content server of an installed app:
// where it is looked for, what a line may say, and the one line on standard error otherwise.
#include "app/config_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/data_dir.h"

namespace tonvika::testing {
namespace {

TEST(ConfigFile, IsLookedForInTheUsersConfigFolderThenInEtc) {
  EXPECT_EQ(
      configFilePaths("/x/config", "/home/ana"),
      (std::vector<std::string>{"/x/config/tonvika/tonvika.conf", "/etc/tonvika/tonvika.conf"}));
  EXPECT_EQ(configFilePaths("", "/home/ana"),
            (std::vector<std::string>{"/home/ana/.config/tonvika/tonvika.conf",
                                      "/etc/tonvika/tonvika.conf"}));
  // Null is what getenv gives for an unset variable. With neither folder there is no user path at
  // all, rather than one built from an empty prefix.
  EXPECT_EQ(configFilePaths(nullptr, nullptr),
            (std::vector<std::string>{"/etc/tonvika/tonvika.conf"}));
}

// One text given to readConfig and what must come of it. When error is not empty, server is not
// compared.
struct ConfigCase {
  const char* what;
  const char* text;
  const char* server;  // what the file gives ("": the build's)
  const char* error;   // the message, or "" for none
};

TEST(ConfigFile, ReadsTheServerAndRefusesWhatIsNoSettingOrNoWebAddress) {
  const ConfigCase cases[] = {
      {"a server", "server = https://aulas.example.com.br\n", "https://aulas.example.com.br/", ""},
      {"comments, blanks, no spaces", "# escola\n\n  server=http://10.0.0.5:8787/  \r\n",
       "http://10.0.0.5:8787/", ""},
      {"the last of two", "server = http://a.example/\nserver = http://b.example/\n",
       "http://b.example/", ""},
      {"only comments", "# server = http://a.example/\n", "", ""},
      {"an empty file", "", "", ""},
      {"another setting", "servidor = http://a.example/\n", "",
       "line 1: unknown setting \"servidor\""},
      {"no equals sign", "# ok\nserver http://a.example/\n", "",
       "line 2: \"name = value\" expected"},
      {"another scheme", "server = ftp://a.example/\n", "",
       "line 1: \"server\" wants an http:// or https:// address, not \"ftp://a.example/\""},
      {"a script address", "server = javascript:alert(1)\n", "",
       "line 1: \"server\" wants an http:// or https:// address, not \"javascript:alert(1)\""},
      {"a blank inside", "server = http://a.example/x y\n", "",
       "line 1: \"server\" wants an http:// or https:// address, not \"http://a.example/x y\""},
      {"no value", "server =\n", "",
       "line 1: \"server\" wants an http:// or https:// address, not \"\""},
  };
  for (const ConfigCase& c : cases) {
    std::istringstream text(c.text);
    // Starts as a value no case expects, so a file without a server line passes only if readConfig
    // itself empties the string.
    std::string server = "unchanged";
    auto error = readConfig(text, server);
    EXPECT_EQ(error.value_or(""), c.error) << c.what;
    if (!error) {
      EXPECT_EQ(server, c.server) << c.what;
    }
  }
}

// Real files in a folder of the test's own, with the messages gathered in err. Nothing empties err
// between calls, so a second check of it in one test covers the earlier calls too.
class ConfiguredServer : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& text) {
    std::string path = dir.str() + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the path is returned.
    std::ofstream(path) << text;
    return path;
  }
  // An empty result means "use the build's server"; the address passed here shows up in the
  // message, not in the result.
  std::string serverFrom(const std::vector<std::string>& paths) {
    return configuredServer(paths, "http://127.0.0.1:8787/", err);
  }
  DataDir dir;
  std::ostringstream err;
};

TEST_F(ConfiguredServer, TheFirstFileThatExistsNamesItQuietly) {
  std::string user = dir.str() + "/missing.conf";
  std::string system = file("etc.conf", "server = https://escola.example/\n");
  EXPECT_EQ(serverFrom({user, system}), "https://escola.example/");
  EXPECT_EQ(err.str(), "");
  // The same two paths again, but now the first one exists and wins over the valid second file.
  file("missing.conf", "server = http://127.0.0.1:9000\n");
  EXPECT_EQ(serverFrom({user, system}), "http://127.0.0.1:9000/");
  EXPECT_EQ(err.str(), "");
}

// The one line names each path that was tried, in order, so the user can see where a file may be
// put.
TEST_F(ConfiguredServer, NoFileIsOneLineAndTheBuildsServer) {
  EXPECT_EQ(serverFrom({dir.str() + "/a.conf", dir.str() + "/b.conf"}), "");
  EXPECT_EQ(err.str(), "tonvika: no configuration file (" + dir.str() + "/a.conf, " + dir.str() +
                           "/b.conf); the content server is the build's http://127.0.0.1:8787/\n");
}

// A broken first file is not passed over for the next: the user sees what is wrong with it.
TEST_F(ConfiguredServer, ABrokenFileIsOneLineAndTheBuildsServer) {
  // The first file breaks the rule on addresses while the second is valid, so an empty result
  // shows that the search ended at the first.
  std::string user = file("user.conf", "server = file:///etc/passwd\n");
  std::string system = file("etc.conf", "server = https://escola.example/\n");
  EXPECT_EQ(serverFrom({user, system}), "");
  EXPECT_EQ(err.str(), "tonvika: " + user +
                           " line 1: \"server\" wants an http:// or https:// address, not "
                           "\"file:///etc/passwd\"; the content server is the build's "
                           "http://127.0.0.1:8787/\n");
}

// A folder counts as found but unreadable: the message is "cannot read", not the one for a missing
// file.
TEST_F(ConfiguredServer, AFolderInItsPlaceIsOneLineAndTheBuildsServer) {
  std::filesystem::create_directory(dir.str() + "/tonvika.conf");
  EXPECT_EQ(serverFrom({dir.str() + "/tonvika.conf"}), "");
  EXPECT_EQ(err.str(), "tonvika: cannot read " + dir.str() +
                           "/tonvika.conf: not a file; the content server is the build's "
                           "http://127.0.0.1:8787/\n");
}

}  // namespace
}  // namespace tonvika::testing
