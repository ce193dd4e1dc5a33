// The desktop's device: the window is the phone's screen, turned by a key; addresses go to the
// system browser; the soft keyboard is SDL's text input; push does not exist on the desktop.
#pragma once

#include <functional>
#include <string>

#include "runtime/device/device.h"

namespace rt::sdl {

// The next orientation for the turn keys: Ctrl+R goes between upright and rotated left,
// Ctrl+Shift+R (reverse) between rotated right and upside down.
Orientation nextOrientation(Orientation current, bool reverse);

// Push notifications are a phone service; on the desktop there is none.
class NoPush : public Push {
 public:
  bool supported() const override { return false; }
  bool notificationsAvailable() const override { return false; }
  void start(const std::string&, const std::string&, bool) override {}
};

class SdlDevice : public Device {
 public:
  // Hands a checked address to the system's browser; true when that worked (else SDL's error
  // says why).
  using BrowserOpener = std::function<bool(const std::string& url)>;
  // Through SDL, which on X11 starts xdg-open and does not wait for it: where there is no
  // xdg-open on the PATH it fails at once instead of in silence.
  static bool openWithSdl(const std::string& url);

  SdlDevice(double uprightWidth, double uprightHeight, BrowserOpener opener = openWithSdl);

  double uprightWidth() const override { return uprightWidth_; }
  double uprightHeight() const override { return uprightHeight_; }
  // The user turns the device (Ctrl+R). The screen follows while automatic rotation is on;
  // returns whether it turned.
  bool turn(Orientation to) { return rotation().hold(to); }
  // How the device is held, which the screen follows only while automatic rotation is on.
  Orientation held() const { return rotation().held(); }

  // A system where no address can be opened says so once on standard error; the app goes on.
  bool openUrl(const std::string& url) override;
  void setSoftKeyboard(bool shown) override;
  bool softKeyboardShown() const { return softKeyboard_; }
  Push& push() override { return push_; }

  LocalDate today() const override;
  std::string formatDate(const LocalDate& date, const std::string& locale,
                         const std::string& pattern) const override;
  std::string upperCase(const std::string& text, const std::string& locale) const override;

 private:
  double uprightWidth_, uprightHeight_;
  BrowserOpener opener_;
  bool softKeyboard_ = false;
  bool saidNoBrowser_ = false;
  NoPush push_;
};

}  // namespace rt::sdl
