/*
 * Judges by an address's text alone whether a navigation stays in the page, goes to the system
 * browser or is refused. Both verdicts reduce the address to a comparable origin; one that yields
 * none can neither match the player's nor open outside. No state is kept between calls.
 */
#include "runtime/webkit/web_navigation.h"

#include <algorithm>
#include <cctype>

namespace rt::webkit {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool allDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A frame that shows nothing from anywhere: what players make for their own scripts.
bool isEmptyFrame(const std::string& url) { return url == "about:blank" || url == "about:srcdoc"; }

}  // namespace

std::optional<std::string> webOrigin(const std::string& url) {
  std::size_t colon = url.find("://");
  if (colon == std::string::npos) return std::nullopt;
  std::string scheme = lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::size_t start = colon + 3;
  // The authority ends at the first of these marks, so an "@" or colon in the path or query is
  // never read as part of the host.
  std::size_t end = url.find_first_of("/?#", start);
  std::string authority =
      url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // Anything before an "@" is a user name, never the host.
  std::size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  std::string host = authority, port = scheme == "https" ? "443" : "80";
  std::size_t portMark = authority.rfind(':');
  // A "]" after the last colon means an IPv6 host without a port: [::1] keeps the default, while
  // [::1]:8080 splits into [::1] and 8080.
  if (portMark != std::string::npos && authority.find(']', portMark) == std::string::npos) {
    host = authority.substr(0, portMark);
    port = authority.substr(portMark + 1);
    if (!allDigits(port)) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  return scheme + "://" + lower(host) + ":" + port;
}

Navigation judgeNavigation(const NavigationRules& rules, const std::string& url, bool byUser,
                           bool appLoad) {
  if ((appLoad && url == rules.pageAddress) || isEmptyFrame(url)) return Navigation::Allow;
  std::optional<std::string> origin = webOrigin(url);
  // Two empty optionals compare equal: without the first test, an address with no origin would
  // pass whenever embedBase had none either.
  if (origin && origin == webOrigin(rules.embedBase)) return Navigation::Allow;
  return origin && byUser ? Navigation::OpenInBrowser : Navigation::Refuse;
}

Navigation judgeNewWindow(const std::string& url, bool byUser) {
  return byUser && webOrigin(url) ? Navigation::OpenInBrowser : Navigation::Refuse;
}

}  // namespace rt::webkit
