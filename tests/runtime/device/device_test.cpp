// runtime/device/device: which addresses may be handed to the browser.
// Only http and https with a host; none too long, not raw, or read one way by the browser and
// another way by the check.
#include "runtime/device/device.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_names.h"

namespace rt {
namespace {

// Runs isWebAddress over addresses whose verdict is known beforehand. One test loops over a plain
// table of everyday forms. A parameterised suite takes the odder ones, so that each of them is
// reported as a test of its own. Both compare nothing but the returned verdict, and no case
// depends on another.
TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
  struct Case {
    const char* url;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"http://example.com", true},
      {"https://example.com/path?q=1#x", true},
      {"HTTPS://Example.com", true},
      {"http://user@host:8080/", true},
      {"http://[::1]:8787/", true},
      {"http://[]/", false},
      {"http://", false},
      {"https:///path", false},
      {"http://:80/", false},
      {"http://user@/x", false},
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"example.com", false},
      {"", false},
      {"http://exa mple.com", false},
      {"http://example.com/\n", false},
      {" http://example.com", false},
  };
  // EXPECT rather than ASSERT lets the loop go on after a wrong verdict, and the address is
  // printed because the table's rows have no names.
  for (const auto& c : cases) EXPECT_EQ(isWebAddress(c.url), c.ok) << c.url;
}

// The address is a std::string so that long ones can be built by repeating a character. The label
// ends up in a test name, so keep it unique and free of spaces.
struct AddressCase {
  const char* what;
  std::string url;
  bool ok;
};

class WebAddressCheck : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebAddressCheck, Decides) {
  EXPECT_EQ(isWebAddress(GetParam().url), GetParam().ok) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, WebAddressCheck,
    ::testing::Values(
        AddressCase{"Longest", "https://example.com/" + std::string(2048 - 20, 'a'), true},
        AddressCase{"OneOverTheLimit", "https://example.com/" + std::string(2048 - 19, 'a'), false},
        AddressCase{"TenMegabytes", "https://example.com/" + std::string(10'000'000, 'a'), false},
        AddressCase{"BackslashBeforeAt", "http://evil.example\\@good.example/", false},
        AddressCase{"BackslashInPath", "http://good.example/a\\b", false},
        AddressCase{"TwoAts", "http://a@evil.example@good.example/", false},
        AddressCase{"RawUtf8", "http://good.example/a\xC3\xA7\xC3\xA3o", false},
        AddressCase{"InvalidUtf8", "http://good.example/\xFF\xFE", false},
        AddressCase{"Latin1Host", "http://g\xF6od.example/", false},
        AddressCase{"QuoteAndBrackets", "http://good.example/\"<script>", false},
        AddressCase{"Pipe", "http://good.example/a|b", false},
        AddressCase{"Tab", "http://good.example/\tx", false},
        AddressCase{"BrokenPercent", "http://good.example/%zz", false},
        AddressCase{"PercentAtTheEnd", "http://good.example/%4", false},
        AddressCase{"PercentInHost", "http://%65vil.example/", false},
        AddressCase{"HexIpv4", "http://0x7f.1/", false},
        AddressCase{"OctalIpv4", "http://0177.0.0.1/", false},
        AddressCase{"ShortIpv4", "http://127.1/", false},
        AddressCase{"OctetTooBig", "http://256.0.0.1/", false},
        AddressCase{"PortTooBig", "http://good.example:65536/", false},
        AddressCase{"PortNotANumber", "http://good.example:80a/", false},
        AddressCase{"EmptyLabel", "http://good..example/", false},
        AddressCase{"PlainIpv4", "http://192.168.0.10:8787/", true},
        AddressCase{"PercentEncodedPath", "https://good.example/a%C3%A7%C3%A3o?x=1&y=%20", true},
        AddressCase{"AbsoluteName", "https://good.example./", true},
        AddressCase{"DigitsInName", "https://3com.example/", true},
        AddressCase{"Ipv6WithPort", "http://[::1]:8787/", true},
        AddressCase{"Ipv6Garbage", "http://[::g]/", false},
        AddressCase{"SubDelimsInQuery", "https://good.example/p?a=(1)&b=*;c=!$'+,", true}),
    tonvika::testing::NamedByWhat());

}  // namespace
}  // namespace rt
