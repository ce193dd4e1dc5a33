// shell/app_settings: the app's settings moved to another content server.
#include "shell/app_settings.h"

#include <gtest/gtest.h>

namespace tonvika {
namespace {

// The mail address begins with the old server base, so only that prefix is swapped and the rest of
// its path stays. The lead form sits on another host and must come through unchanged, query string
// included.
TEST(AppSettings, AnotherServerMovesTheAddressesOnItsSite) {
  AppSettings s;
  s.path_server = "http://127.0.0.1:8787/";
  s.path_mailRegister = "http://127.0.0.1:8787/mobile/phpMailRegister.php";
  s.path_leadForm = "https://forms.exemplo.com/form/submit?formId=2";
  AppSettings moved = withServer(s, "http://127.0.0.1:40000/");
  EXPECT_EQ(moved.path_server, "http://127.0.0.1:40000/");
  EXPECT_EQ(moved.path_mailRegister, "http://127.0.0.1:40000/mobile/phpMailRegister.php");
  EXPECT_EQ(moved.path_leadForm, "https://forms.exemplo.com/form/submit?formId=2");
}

}  // namespace
}  // namespace tonvika
