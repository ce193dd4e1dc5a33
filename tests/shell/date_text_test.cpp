// shell/date_text: dates as the app writes them, and the calendar comparison.
// A server date compared with the previous start.
#include "shell/date_text.h"

#include <gtest/gtest.h>

namespace tonvika {
namespace {

TEST(DateText, YearMonthDayWithoutLeadingZeros) {
  EXPECT_EQ(dateText({2015, 3, 7}), "2015-3-7");
  EXPECT_EQ(dateText({2026, 12, 22}), "2026-12-22");
  EXPECT_EQ(dateText({2000, 1, 1}), "2000-1-1");
}

TEST(DateText, ServerDateLaterThanThePreviousStartByCalendar) {
  struct Case {
    const char* server;
    const char* previous;
    bool later;
  };
  const Case cases[] = {
      {"2015-10-01", "2015-9-30", true},  // not a text comparison
      {"2015-03-20", "2015-3-7", true},
      {"2015-03-07", "2015-3-7", false},  // the same day is not later
      {"2015-03-06", "2015-3-7", false},
      {"2016-01-01", "2015-12-31", true},
      {"2014-12-31", "2015-1-1", false},
      {"2015-03-20", "", false},       // first start: nothing is new
      {"2015-03-20", "ontem", false},  // a stored value that is no date
      {"2015-03-20", "2015-3", false},
      {"", "2015-3-7", false},
      {"2015-03-20 10:00:00", "2015-3-7", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isLaterThanPreviousStart(c.server, c.previous), c.later)
        << c.server << " vs " << c.previous;
}

}  // namespace
}  // namespace tonvika
