// The device: screen, orientation, browser hand-off, soft keyboard, push and dates.
#pragma once

#include <functional>
#include <string>

#include "runtime/device/screen_rotation.h"
#include "runtime/geometry.h"

namespace rt {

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

  // Which way the screen is turned, and the automatic-rotation switch: the one machine that
  // every backend drives.
  ScreenRotation& rotation() { return rotation_; }
  const ScreenRotation& rotation() const { return rotation_; }
  Orientation orientation() const { return rotation_.screen(); }
  // The screen as it is turned now, in pixels.
  double screenWidth() const {
    return isSideways(orientation()) ? uprightHeight() : uprightWidth();
  }
  double screenHeight() const {
    return isSideways(orientation()) ? uprightWidth() : uprightHeight();
  }
  // Called after each turn of the screen (the stage has been resized already).
  void setOrientationListener(ScreenRotation::Handler fn) { rotation_.setListener(std::move(fn)); }
  // While off, turning the device changes nothing.
  void setAutoRotate(bool on) { rotation_.setAutoRotate(on); }
  bool autoRotate() const { return rotation_.autoRotate(); }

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
  // The UTF-8 text in upper case by the locale's rules ("pt-BR": "Ressonância" gives
  // "RESSONÂNCIA", accents kept).
  virtual std::string upperCase(const std::string& text, const std::string& locale) const = 0;

 private:
  ScreenRotation rotation_;
};

// True for addresses that may be handed to a browser: http:// or https:// with a host that every
// program reads alike, at most 2,048 characters, only characters an address may hold raw.
bool isWebAddress(const std::string& url);

}  // namespace rt
