/*
 * Turns the date into an instant on a UTC calendar, which a formatter set to the same zone writes
 * out by pattern and locale. Both constructors share one status, so a failure in either gives the
 * plain date.
 */
#include "runtime/libs/icu_date_format.h"

#include <memory>

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "runtime/libs/icu_locale.h"

namespace rt::libs {
namespace {

std::string plainDateText(const LocalDate& date) {
  return std::to_string(date.year) + "-" + std::to_string(date.month) + "-" +
         std::to_string(date.day);
}

}  // namespace

std::string formatDateIcu(const LocalDate& date, const std::string& locale,
                          const std::string& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale where = icuLocale(locale);
  icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), where, status);
  // Noon in UTC, formatted in UTC: the calendar date is the one given, whatever the local zone.
  std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
  icu::GregorianCalendar calendar(*utc, where, status);
  if (U_FAILURE(status)) return plainDateText(date);
  // Drops the current time the calendar starts with, which would leave its milliseconds behind.
  calendar.clear();
  // ICU counts months from 0, so December goes in as 11.
  calendar.set(date.year, date.month - 1, date.day, 12, 0, 0);
  UDate when = calendar.getTime(status);
  if (U_FAILURE(status)) return plainDateText(date);
  // In the default zone, noon UTC could already be the next day, as at UTC+13.
  format.setTimeZone(*utc);
  icu::UnicodeString text;
  format.format(when, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace rt::libs
