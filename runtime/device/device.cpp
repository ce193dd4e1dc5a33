#include "runtime/device/device.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace rt {

namespace {

// Longer addresses are no link a person follows; some browsers cut them, others refuse them.
constexpr std::size_t kMaxAddressLength = 2048;

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool isDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only what an address may hold as it stands: letters, digits, "-._~", the delimiters and
// "%" with two hex digits. Blanks, quotes, "<>\^`{|}", controls and bytes above 0x7F, which
// browsers and other programs each repair in their own way, are refused.
bool holdsOnlyRawUrlCharacters(std::string_view s) {
  static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=";
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !isHexDigit(s[i + 1]) || !isHexDigit(s[i + 2])) return false;
      i += 2;
    } else if (!isAsciiAlnum(c) && kAllowed.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == separator) {
      pieces.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

bool isDecimalOctet(std::string_view s) {
  return isDigits(s) && s.size() <= 3 && (s.size() == 1 || s[0] != '0') &&
         std::stoi(std::string(s)) <= 255;
}

// A host whose last label is a number is read by browsers as an IPv4 address, in decimal,
// octal or hex and with one to four parts ("0x7f.1" is 127.0.0.1); other programs read it
// differently or as a name. Only the plain dotted form a.b.c.d is taken.
bool isUnambiguousName(std::string_view host) {
  std::vector<std::string_view> labels = split(host, '.');
  if (!labels.empty() && labels.back().empty()) labels.pop_back();  // "example.com." is absolute
  if (labels.empty()) return false;
  for (std::string_view label : labels) {
    if (label.empty()) return false;
    if (!std::all_of(label.begin(), label.end(),
                     [](char c) { return isAsciiAlnum(c) || c == '-' || c == '_'; }))
      return false;
  }
  std::string_view last = labels.back();
  bool numeric = isDigits(last) || startsWithNoCase(last, "0x");
  if (!numeric) return true;
  return labels.size() == 4 && std::all_of(labels.begin(), labels.end(), isDecimalOctet);
}

bool isIpv6Literal(std::string_view host) {
  if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
  std::string_view inside = host.substr(1, host.size() - 2);
  return std::all_of(inside.begin(), inside.end(),
                     [](char c) { return isHexDigit(c) || c == ':' || c == '.'; });
}

// "user@host:port". A second "@" is read as part of the user by some programs and as the start
// of the host by others, so it is refused.
bool isAcceptableAuthority(std::string_view authority) {
  std::size_t at = authority.find('@');
  if (at != std::string_view::npos) {
    if (authority.find('@', at + 1) != std::string_view::npos) return false;
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  std::size_t portMark = authority.rfind(':');
  if (portMark != std::string_view::npos &&
      authority.find(']', portMark) == std::string_view::npos) {
    host = authority.substr(0, portMark);
    port = authority.substr(portMark + 1);
    if (!port.empty() &&
        (!isDigits(port) || port.size() > 5 || std::stoi(std::string(port)) > 65535))
      return false;
  }
  if (!host.empty() && host.front() == '[') return isIpv6Literal(host);
  return isUnambiguousName(host);
}

}  // namespace

bool isWebAddress(const std::string& url) {
  if (url.size() > kMaxAddressLength || !holdsOnlyRawUrlCharacters(url)) return false;
  std::size_t schemeEnd = startsWithNoCase(url, "http://")    ? 7
                          : startsWithNoCase(url, "https://") ? 8
                                                              : 0;
  if (schemeEnd == 0) return false;
  std::size_t authorityEnd = url.find_first_of("/?#", schemeEnd);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  return isAcceptableAuthority(std::string_view(url).substr(schemeEnd, authorityEnd - schemeEnd));
}

}  // namespace rt
