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

}  // namespace

bool isWebAddress(const std::string& url) {
  std::size_t schemeEnd;
  if (startsWithNoCase(url, "http://")) {
    schemeEnd = 7;
  } else if (startsWithNoCase(url, "https://")) {
    schemeEnd = 8;
  } else {
    return false;
  }
  if (hasUnsafeCharacter(url)) return false;
  std::size_t authorityEnd = url.find_first_of("/?#", schemeEnd);
  std::string authority = url.substr(schemeEnd, authorityEnd == std::string::npos ? std::string::npos
                                                                                  : authorityEnd - schemeEnd);
  std::size_t at = authority.rfind('@');
  std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
  std::string host = hostPort.substr(0, hostPort[0] == '[' ? hostPort.find(']') + 1 : hostPort.find(':'));
  return !host.empty() && host != "[";
}

}  // namespace rt
