// app/root: the resolution class, which screens count as "Wide" and which as "noWide".
#include "app/root.h"

#include <gtest/gtest.h>

namespace tonvika {
namespace {

TEST(ResolutionClass, SquarerThanFourteenNinthsIsNoWide) {
  struct Case {
    double w, h;
    const char* expected;
  };
  const Case cases[] = {
      {1080, 1920, "Wide"},      // 1.7778
      {1200, 1600, "noWide"},    // 1.3333
      {900, 1400, "Wide"},       // exactly 14/9 = 1.5556
      {10000, 15555, "noWide"},  // 1.5555
      {10000, 15556, "Wide"},   {768, 1024, "noWide"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolutionClass(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

}  // namespace
}  // namespace tonvika
