#include "runtime/device.h"

#include <algorithm>
#include <cctype>

namespace rt {

namespace {

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// Blanks and control characters have no place in an address handed to another program.
bool hasUnsafeCharacter(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

// The host of an authority "user@host:port": what lies between the last "@" and the port.
std::string hostOf(const std::string& authority) {
  std::size_t at = authority.rfind('@');
  std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
  if (!hostPort.empty() && hostPort[0] == '[') {  // an IPv6 literal, "[::1]:8787"
    std::size_t close = hostPort.find(']');
    return close == std::string::npos || close == 1 ? std::string() : hostPort.substr(0, close + 1);
  }
  return hostPort.substr(0, hostPort.find(':'));
}

}  // namespace

bool isWebAddress(const std::string& url) {
  std::size_t schemeEnd = startsWithNoCase(url, "http://") ? 7 : startsWithNoCase(url, "https://") ? 8 : 0;
  if (schemeEnd == 0 || hasUnsafeCharacter(url)) return false;
  std::size_t authorityEnd = url.find_first_of("/?#", schemeEnd);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  return !hostOf(url.substr(schemeEnd, authorityEnd - schemeEnd)).empty();
}

}  // namespace rt
