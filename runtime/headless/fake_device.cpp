/*
 * Sorts addresses into opened and refused without starting a browser, and leaves dates and upper
 * case to the ICU helpers.
 */
#include "runtime/headless/fake_device.h"

#include "runtime/libs/icu_date_format.h"
#include "runtime/libs/icu_text.h"

namespace rt::headless {

FakeDevice::FakeDevice(double uprightWidth, double uprightHeight, LocalDate today)
    : width_(uprightWidth), height_(uprightHeight), today_(today) {}

bool FakeDevice::openUrl(const std::string& url) {
  if (!isWebAddress(url)) {
    // Kept as well, so that a test can tell a refused address from one that was not handed over.
    refused_.push_back(url);
    return false;
  }
  opened_.push_back(url);
  return true;
}

std::string FakeDevice::formatDate(const LocalDate& date, const std::string& locale,
                                   const std::string& pattern) const {
  return libs::formatDateIcu(date, locale, pattern);
}

std::string FakeDevice::upperCase(const std::string& text, const std::string& locale) const {
  return libs::upperCaseIcu(text, locale);
}

}  // namespace rt::headless
