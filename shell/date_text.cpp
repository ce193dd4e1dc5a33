/*
 * Writes dates as unpadded year-month-day text and reads them back as numbers, since the text
 * itself sorts wrongly: "2015-10-1" comes before "2015-9-30".
 */
#include "shell/date_text.h"

namespace tonvika {

std::string dateText(const rt::LocalDate& d) {
  return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

std::optional<std::array<long, 3>> parseDateParts(std::string_view text) {
  std::array<long, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::size_t end = text.find('-');
    std::string_view part = text.substr(0, end);
    std::size_t digits = 0;
    long value = 0;
    // Stops at nine digits, so value fits even a 32-bit long. Whatever follows up to the hyphen is
    // ignored: "7T10" gives 7.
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

// False for equal dates or when either text is unreadable. Arrays compare year first, then month,
// then day.
bool isLaterThanPreviousStart(std::string_view serverDate, std::string_view previousStart) {
  auto previous = parseDateParts(previousStart);
  auto server = parseDateParts(serverDate);
  return previous && server && *server > *previous;
}

}  // namespace tonvika
