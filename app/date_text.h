// Dates as the app writes them (2015-3-7: no leading zeros, local calendar) and the calendar
// comparison of a server date with the previous start. Inline: the list screens use it too.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/device.h"

namespace tonvika {

inline std::string dateText(const rt::LocalDate& d) {
  return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

// Year, month and day of "y-m-d"; each part is read as a number from its leading digits
// ("03" is 3, "07 10:00" is 7). Nothing when a part is missing or has no digits.
inline std::optional<std::array<long, 3>> parseDateParts(std::string_view text) {
  std::array<long, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::size_t end = text.find('-');
    std::string_view part = text.substr(0, end);
    std::size_t digits = 0;
    long value = 0;
    while (digits < part.size() && digits < 9 && part[digits] >= '0' && part[digits] <= '9')
      value = value * 10 + (part[digits++] - '0');
    if (digits == 0) return std::nullopt;
    parts[i] = value;
    if (end == std::string_view::npos) {
      if (i + 1 < parts.size()) return std::nullopt;
      break;
    }
    text.remove_prefix(end + 1);
  }
  return parts;
}

// True when the server's date lies strictly after the previous start. With no previous start
// (empty) or one that is no date, no server date is later.
inline bool isLaterThanPreviousStart(std::string_view serverDate, std::string_view previousStart) {
  auto previous = parseDateParts(previousStart);
  auto server = parseDateParts(serverDate);
  return previous && server && *server > *previous;
}

}  // namespace tonvika
