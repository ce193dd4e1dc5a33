// runtime/libs/icu_date_format: dates formatted by ICU with a locale and a pattern.
#include "runtime/libs/icu_date_format.h"

#include <gtest/gtest.h>

namespace {

// Each row gives a date, a locale, an ICU pattern and the exact text formatDateIcu must return for
// them. The rows cover pt_BR beside pt-BR, y beside yyyy, quoted words such as 'de' that pass
// through as text, and days and months without leading zeros.
struct DateCase {
  rt::LocalDate date;
  const char* locale;
  const char* pattern;
  const char* text;
};

TEST(IcuDates, FormatsWithLocaleAndPattern) {
  const DateCase cases[] = {
      {{2026, 12, 22}, "pt_BR", "EEEE, d 'de' MMMM 'de' y", "terça-feira, 22 de dezembro de 2026"},
      {{2026, 12, 22},
       "pt-BR",
       "EEEE, d 'de' MMMM 'de' yyyy",
       "terça-feira, 22 de dezembro de 2026"},
      {{2027, 3, 1}, "pt_BR", "EEEE, d 'de' MMMM 'de' yyyy", "segunda-feira, 1 de março de 2027"},
      {{2026, 1, 5}, "en_US", "EEEE, MMMM d, y", "Monday, January 5, 2026"},
      {{2024, 2, 29}, "pt_BR", "d/M/yyyy", "29/2/2024"},
  };
  for (const DateCase& c : cases)
    EXPECT_EQ(rt::libs::formatDateIcu(c.date, c.locale, c.pattern), c.text) << c.pattern;
}

}  // namespace
