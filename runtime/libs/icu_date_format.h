// Locale-aware date text with ICU, shared by the desktop device and the test device.
#pragma once

#include <string>

#include "runtime/device/device.h"

namespace rt::libs {

// Formats the calendar date with a Unicode date pattern in the locale ("pt_BR" or "pt-BR"),
// e.g. "EEEE, d 'de' MMMM 'de' y" gives "terça-feira, 22 de dezembro de 2026". A pattern or
// locale that ICU rejects gives the date as year-month-day without leading zeros.
std::string formatDateIcu(const LocalDate& date, const std::string& locale,
                          const std::string& pattern);

}  // namespace rt::libs
