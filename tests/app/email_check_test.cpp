// The address check of the e-mail form.
#include <gtest/gtest.h>

#include <string>

#include "widgets/email_form.h"

namespace {

// Only the presence of "@" and "." and the absence of forbidden characters count here, which is
// why "@." passes.
TEST(AddressCheck, NeedsAtAndDotAndNoneOfTheForbiddenCharacters) {
  struct Case { std::string text; bool passes; };
  const Case cases[] = {
      {"ana@exemplo.com", true},
      {"ana @exemplo.com", true},  // blanks are not checked
      {"@.", true},                // nor the order or number of "@" and "."
      {".@", true},
      {"Email", false},            // the placeholder has no "@"
      {"ana@exemplo", false},
      {"ana.exemplo.com", false},
      {"", false},
      {"ana+1@exemplo.com", false},
      {"ana/1@exemplo.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tonvika::passesAddressCheck(c.text), c.passes) << c.text;
}

// Each character goes into an address that is valid without it, so a failure can come from that
// character alone.
TEST(AddressCheck, EachOfTheTwentyEightForbiddenCharactersFails) {
  const std::string forbidden = "!#$%^&*()+=:;{}[]|\\/<>?,\"'`~";
  ASSERT_EQ(forbidden.size(), 28u);
  for (char c : forbidden) {
    std::string address = std::string("ana") + c + "@exemplo.com";
    EXPECT_FALSE(tonvika::passesAddressCheck(address)) << address;
  }
  // The loop takes bytes, not letters: in UTF-8 "ç" and "é" are two bytes each, and each byte must
  // pass by itself.
  for (char c : std::string("-_@.açé09")) {
    std::string address = std::string("ana") + c + "@exemplo.com";
    EXPECT_TRUE(tonvika::passesAddressCheck(address)) << address;
  }
}

TEST(AddressCheck, AtMost254Characters) {
  const std::string domain = "@exemplo.com";  // 12 characters
  // 242 + 12 is 254 and passes; one more letter makes 255 and fails.
  EXPECT_TRUE(tonvika::passesAddressCheck(std::string(242, 'a') + domain));
  EXPECT_FALSE(tonvika::passesAddressCheck(std::string(243, 'a') + domain));
  EXPECT_FALSE(tonvika::passesAddressCheck(std::string(10'000, 'a') + domain));
  // 242 letters of two bytes make 484 bytes, 496 with the domain, yet 254 characters: a limit
  // counted in bytes would refuse this address.
  std::string accented;
  for (int i = 0; i < 242; ++i) accented += "\u00E7";  // two bytes, one character each
  EXPECT_TRUE(tonvika::passesAddressCheck(accented + domain));
}

}  // namespace
