// runtime/webkit/web_navigation: where the desktop's web page may go.
// Its own HTML (loaded by the app alone), the embedded player's site, empty frames; a link the
// user follows elsewhere goes to the system browser, anything else nowhere.
#include "runtime/webkit/web_navigation.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using rt::webkit::Navigation;

// One row of the origin table. The name becomes the end of the generated test's name, so it must
// be unique in the table and hold only letters and digits.
struct OriginCase {
  const char* name;
  const char* url;
  const char* origin;  // "" for none
};

// Adds nothing to the base class; it gives the table below a suite to bind to, and the test body
// runs once per row.
class WebOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(WebOrigin, IsSchemeHostAndPort) {
  std::optional<std::string> origin = rt::webkit::webOrigin(GetParam().url);
  // The optional is flattened before comparing, so a URL without an origin matches a row whose
  // expected text is empty. The left side is a std::string, so the comparison is by content and
  // not by pointer.
  EXPECT_EQ(origin.value_or(""), GetParam().origin);
}

INSTANTIATE_TEST_SUITE_P(
    Navigation, WebOrigin,
    testing::Values(
        OriginCase{"Https", "https://www.Example.org/embed/x?a=1", "https://www.example.org:443"},
        OriginCase{"HttpWithPort", "HTTP://127.0.0.1:8787/embed/", "http://127.0.0.1:8787"},
        OriginCase{"QueryRightAfterHost", "http://a.example?x=/y", "http://a.example:80"},
        OriginCase{"UserNameIsNoHost", "https://www.example.org@evil.example/",
                   "https://evil.example:443"},
        OriginCase{"Ipv6", "http://[::1]/", "http://[::1]:80"},
        OriginCase{"File", "file:///etc/hostname", ""}, OriginCase{"Data", "data:text/html,hi", ""},
        OriginCase{"CustomScheme", "tonvika://x", ""}, OriginCase{"NoHost", "http:///x", ""},
        OriginCase{"BadPort", "http://a.example:80x/", ""}),
    [](const testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

struct NavigationCase {
  const char* name;
  const char* url;
  // Whether a user's gesture caused the navigation; for a web address elsewhere this separates
  // OpenInBrowser from Refuse.
  bool byUser;
  // Whether the app itself asked for the load; the same page address is allowed with it and not
  // without it.
  bool appLoad;
  Navigation expected;
};

class JudgeNavigation : public testing::TestWithParam<NavigationCase> {};

TEST_P(JudgeNavigation, KeepsThePageOnThePlayersSite) {
  // The page address is matched whole, while the embed address stands for its entire site: /watch
  // is allowed although the base ends in /embed/, but the same host over http is not.
  rt::webkit::NavigationRules rules{"http://127.0.0.1:8787/", "https://www.example.org/embed/"};
  EXPECT_EQ(
      rt::webkit::judgeNavigation(rules, GetParam().url, GetParam().byUser, GetParam().appLoad),
      GetParam().expected);
}

// A gesture doesn't widen the schemes: file, data, intent and javascript links are refused even
// when the user follows them.
INSTANTIATE_TEST_SUITE_P(
    Navigation, JudgeNavigation,
    testing::Values(
        NavigationCase{"TheAppsOwnHtml", "http://127.0.0.1:8787/", false, true, Navigation::Allow},
        // A frame or a script that takes a frame, or the top, to the page's address would
        // fetch the content server's root in place of the app's HTML.
        NavigationCase{"ThePageAddressAskedByThePage", "http://127.0.0.1:8787/", false, false,
                       Navigation::Refuse},
        NavigationCase{"ThePageAddressLinkedByThePage", "http://127.0.0.1:8787/", true, false,
                       Navigation::OpenInBrowser},
        NavigationCase{"AnAppLoadGoesOnlyToThePageAddress", "http://127.0.0.1:8787/mobile/", false,
                       true, Navigation::Refuse},
        NavigationCase{"ThePlayer", "https://www.example.org/embed/abc?rel=0", false, false,
                       Navigation::Allow},
        NavigationCase{"ThePlayersSite", "https://WWW.example.org:443/watch?v=abc", true, false,
                       Navigation::Allow},
        NavigationCase{"AnEmptyFrame", "about:blank", false, false, Navigation::Allow},
        NavigationCase{"TheContentServersOtherPages", "http://127.0.0.1:8787/mobile/", false, false,
                       Navigation::Refuse},
        NavigationCase{"ThePlayersHostOverHttp", "http://www.example.org/embed/abc", false, false,
                       Navigation::Refuse},
        NavigationCase{"ALookAlikeHost", "https://www.example.org.evil.example/embed/", false,
                       false, Navigation::Refuse},
        NavigationCase{"ALinkElsewhere", "https://elsewhere.example/lesson", true, false,
                       Navigation::OpenInBrowser},
        NavigationCase{"AScriptElsewhere", "https://elsewhere.example/lesson", false, false,
                       Navigation::Refuse},
        NavigationCase{"AFileLink", "file:///etc/hostname", true, false, Navigation::Refuse},
        NavigationCase{"ADataLink", "data:text/html,<p>hi", true, false, Navigation::Refuse},
        NavigationCase{"ACustomSchemeLink", "intent://scan/#Intent;end", true, false,
                       Navigation::Refuse},
        NavigationCase{"AJavascriptLink", "javascript:alert(1)", true, false, Navigation::Refuse}),
    [](const testing::TestParamInfo<NavigationCase>& info) {
      return std::string(info.param.name);
    });

// A new window is never expected to be allowed inside the app: even the player's own site, which
// may load in the page, goes to the system browser here.
TEST(NewWindow, OpensOnlyWebAddressesAndOnlyOnAGesture) {
  EXPECT_EQ(rt::webkit::judgeNewWindow("https://www.example.org/watch?v=abc", true),
            Navigation::OpenInBrowser);
  EXPECT_EQ(rt::webkit::judgeNewWindow("https://www.example.org/watch?v=abc", false),
            Navigation::Refuse);
  EXPECT_EQ(rt::webkit::judgeNewWindow("file:///etc/hostname", true), Navigation::Refuse);
}

}  // namespace
