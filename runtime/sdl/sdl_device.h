// The desktop's device: the window is the phone's screen, turned by a key; addresses go to the
// system browser; the soft keyboard is SDL's text input; push does not exist on the desktop.
#pragma once

#include <functional>
#include <string>

#include "runtime/device.h"

namespace rt::sdl {

bool isPortrait(Orientation o);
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
  // Hands a checked address to the system's browser; true when that worked.
  using BrowserOpener = std::function<bool(const std::string& url)>;
  static bool openWithSdl(const std::string& url);

  SdlDevice(double uprightWidth, double uprightHeight, BrowserOpener opener = openWithSdl);

  double uprightWidth() const override { return uprightWidth_; }
  double uprightHeight() const override { return uprightHeight_; }
  Orientation orientation() const override { return orientation_; }
  // The screen as it is held now.
  double screenWidth() const;
  double screenHeight() const;

  void setOrientationListener(std::function<void(Orientation)> fn) override { listener_ = std::move(fn); }
  // Switching it on while the device is held otherwise turns the screen at once, as a
  // phone does.
  void setAutoRotate(bool on) override;
  bool autoRotate() const override { return autoRotate_; }

  // Runs first on every turn of the screen, with the new orientation: the window and the
  // stage take the new screen size there, before the app hears of the turn.
  void setScreenTurnHook(std::function<void(Orientation)> fn) { screenTurned_ = std::move(fn); }
  // The user turns the device (Ctrl+R). The screen follows while automatic rotation is on;
  // returns whether it turned.
  bool turn(Orientation to);
  // How the device is held, which the screen follows only while automatic rotation is on.
  Orientation held() const { return held_; }

  bool openUrl(const std::string& url) override;
  void setSoftKeyboard(bool shown) override;
  bool softKeyboardShown() const { return softKeyboard_; }
  Push& push() override { return push_; }

  LocalDate today() const override;
  std::string formatDate(const LocalDate& date, const std::string& locale,
                         const std::string& pattern) const override;

 private:
  double uprightWidth_, uprightHeight_;
  BrowserOpener opener_;
  void turnScreen(Orientation to);
  Orientation orientation_ = Orientation::Upright;
  Orientation held_ = Orientation::Upright;
  bool autoRotate_ = true;
  bool softKeyboard_ = false;
  std::function<void(Orientation)> listener_;
  std::function<void(Orientation)> screenTurned_;
  NoPush push_;
};

}  // namespace rt::sdl
