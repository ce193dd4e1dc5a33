// Where the desktop's web page may go. The page is the app's own HTML (said to come from the
// content server, so that the embedded player gets a referrer) and frames the embedded
// player; it never leaves for anywhere else. A link the user follows elsewhere opens in the
// system browser when it is an http or https address.
#pragma once

#include <optional>
#include <string>

namespace rt::webkit {

// "scheme://host:port" in lower case with the port always written, for http and https
// addresses only; nullopt for anything else.
std::optional<std::string> webOrigin(const std::string& url);

enum class Navigation { Allow, Refuse, OpenInBrowser };

struct NavigationRules {
  std::string pageAddress;  // the address the app's HTML is loaded under
  std::string embedBase;    // the embedded player's base address: its origin may be shown
};

// `byUser`: the navigation follows a click or a tap (a link, a form, a new window the page
// asked for on a gesture). `appLoad`: the app itself loads its HTML into the top frame, the only
// navigation that may go to the page address; the page's own navigations, in any frame, may not.
Navigation judgeNavigation(const NavigationRules& rules, const std::string& url, bool byUser,
                           bool appLoad);
// A page that asks for a new window gets none: on a gesture, an http or https address opens in
// the system browser.
Navigation judgeNewWindow(const std::string& url, bool byUser);

}  // namespace rt::webkit
