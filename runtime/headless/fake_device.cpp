#include "runtime/headless/fake_device.h"

#include <cstdio>

#include "runtime/stage.h"

namespace rt::headless {

FakeDevice::FakeDevice(double uprightWidth, double uprightHeight, LocalDate today)
    : width_(uprightWidth), height_(uprightHeight), today_(today) {}

void FakeDevice::setAutoRotate(bool on) {
  autoRotate_ = on;
  if (on && held_ != screen_) turnScreen(held_);
}

bool FakeDevice::openUrl(const std::string& url) {
  if (!isWebAddress(url)) {
    refused_.push_back(url);
    return false;
  }
  opened_.push_back(url);
  return true;
}

void FakeDevice::rotate(Orientation to) {
  held_ = to;
  if (autoRotate_ && to != screen_ && to != Orientation::Unknown) turnScreen(to);
}

void FakeDevice::turnScreen(Orientation to) {
  screen_ = to;
  bool sideways = to == Orientation::RotatedLeft || to == Orientation::RotatedRight;
  if (auto stage = stage_.lock()) {
    sideways ? stage->resize(height_, width_) : stage->resize(width_, height_);
  }
  if (listener_) listener_(to);
}

namespace {

// Day of the week, 1 = Sunday .. 7 = Saturday (Zeller's congruence).
int weekday(const LocalDate& d) {
  int m = d.month < 3 ? d.month + 12 : d.month;
  int y = d.month < 3 ? d.year - 1 : d.year;
  int h = (d.day + 13 * (m + 1) / 5 + y % 100 + y % 100 / 4 + y / 100 / 4 + 5 * (y / 100)) % 7;
  return (h + 6) % 7 + 1;
}

std::string padded(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

}  // namespace

// A plain stand-in until the tests use the ICU formatter of the desktop backend: the pattern
// letters y, M, d and E come out as numbers (E: 1 = Sunday), two or more letters zero-padded,
// quoted text as it stands; the locale is not looked at.
std::string FakeDevice::formatDate(const LocalDate& date, const std::string&, const std::string& pattern) const {
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    if (c == '\'') {
      std::size_t end = pattern.find('\'', i + 1);
      if (end == i + 1) out += '\'';
      out += pattern.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? pattern.size() : end + 1;
      continue;
    }
    std::size_t run = pattern.find_first_not_of(c, i) == std::string::npos ? pattern.size() - i
                                                                            : pattern.find_first_not_of(c, i) - i;
    int width = run >= 2 ? 2 : 1;
    if (c == 'y') out += run == 2 ? padded(date.year % 100, 2) : std::to_string(date.year);
    else if (c == 'M') out += padded(date.month, width);
    else if (c == 'd') out += padded(date.day, width);
    else if (c == 'E') out += std::to_string(weekday(date));
    else out += pattern.substr(i, run);
    i += run;
  }
  return out;
}

}  // namespace rt::headless
