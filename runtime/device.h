// The device: screen, orientation, browser hand-off, soft keyboard, push and dates.
#pragma once

#include <functional>
#include <string>

#include "runtime/geometry.h"

namespace rt {

enum class Orientation { Upright, UpsideDown, RotatedLeft, RotatedRight, Unknown };

struct LocalDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

class Push {
 public:
  virtual ~Push() = default;
  virtual bool supported() const = 0;
  virtual bool notificationsAvailable() const = 0;
  virtual void start(const std::string& appId, const std::string& projectNumber, bool flag) = 0;
};

class Device {
 public:
  virtual ~Device() = default;
  // The screen as held upright, in pixels (short side first).
  virtual double uprightWidth() const = 0;
  virtual double uprightHeight() const = 0;
  virtual Orientation orientation() const = 0;

  // Called after each turn of the device (the stage has been resized already).
  virtual void setOrientationListener(std::function<void(Orientation)> fn) = 0;
  // While off, turning the device changes nothing.
  virtual void setAutoRotate(bool on) = 0;
  virtual bool autoRotate() const = 0;

  // Hands an http or https address to the system browser; anything else is refused (false).
  virtual bool openUrl(const std::string& url) = 0;
  virtual void setSoftKeyboard(bool shown) = 0;
  virtual Push& push() = 0;

  // Today's date in the device's local calendar.
  virtual LocalDate today() const = 0;
  // Formats a date with a Unicode (ICU) date pattern in the given locale, e.g. "pt_BR" and
  // "EEEE, d 'de' MMMM 'de' y".
  virtual std::string formatDate(const LocalDate& date, const std::string& locale,
                                 const std::string& pattern) const = 0;
};

// True for addresses that may be handed to a browser: http:// or https:// with a host that every
// program reads alike, at most 2,048 characters, only characters an address may hold raw.
bool isWebAddress(const std::string& url);

}  // namespace rt
