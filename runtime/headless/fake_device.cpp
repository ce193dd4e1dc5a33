#include "runtime/headless/fake_device.h"

#include "runtime/sdl/icu_date_format.h"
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

std::string FakeDevice::formatDate(const LocalDate& date, const std::string& locale,
                                   const std::string& pattern) const {
  return sdl::formatDateIcu(date, locale, pattern);
}

}  // namespace rt::headless
