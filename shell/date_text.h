// Dates as the app writes them (2015-3-7: no leading zeros, local calendar) and the calendar
// comparison of a server date with the previous start.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/device/device.h"

namespace tonvika {

std::string dateText(const rt::LocalDate& d);

// Year, month and day of "y-m-d"; each part is read as a number from its leading digits
// ("03" is 3, "07 10:00" is 7). Nothing when a part is missing or has no digits.
std::optional<std::array<long, 3>> parseDateParts(std::string_view text);

// True when the server's date lies strictly after the previous start. With no previous start
// (empty) or one that is no date, no server date is later.
bool isLaterThanPreviousStart(std::string_view serverDate, std::string_view previousStart);

}  // namespace tonvika
