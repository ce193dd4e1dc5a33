// A phone for tests: it turns when the test turns it, records the addresses handed to the
// browser, the soft keyboard and push registration, and has a date the test sets.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/device/device.h"

namespace rt::headless {

class FakePush : public Push {
 public:
  struct StartCall {
    std::string appId;
    std::string projectNumber;
    bool flag = false;
  };

  bool supported() const override { return supported_; }
  bool notificationsAvailable() const override { return available_; }
  void start(const std::string& appId, const std::string& projectNumber, bool flag) override {
    starts_.push_back({appId, projectNumber, flag});
  }

  void setSupported(bool on) { supported_ = on; }
  void setNotificationsAvailable(bool on) { available_ = on; }
  const std::vector<StartCall>& starts() const { return starts_; }

 private:
  bool supported_ = true;
  bool available_ = true;
  std::vector<StartCall> starts_;
};

class FakeDevice : public Device {
 public:
  FakeDevice(double uprightWidth, double uprightHeight, LocalDate today);

  double uprightWidth() const override { return width_; }
  double uprightHeight() const override { return height_; }
  bool openUrl(const std::string& url) override;
  void setSoftKeyboard(bool shown) override { softKeyboard_ = shown; }
  Push& push() override { return push_; }
  LocalDate today() const override { return today_; }
  std::string formatDate(const LocalDate& date, const std::string& locale,
                         const std::string& pattern) const override;
  std::string upperCase(const std::string& text, const std::string& locale) const override;

  // The user turns the device; the screen follows while automatic rotation is on.
  void rotate(Orientation to) { rotation().hold(to); }
  Orientation held() const { return rotation().held(); }

  const std::vector<std::string>& openedUrls() const { return opened_; }
  const std::vector<std::string>& refusedUrls() const { return refused_; }
  bool softKeyboardShown() const { return softKeyboard_; }
  FakePush& fakePush() { return push_; }
  void setToday(LocalDate date) { today_ = date; }

 private:
  double width_, height_;
  LocalDate today_;
  bool softKeyboard_ = false;
  std::vector<std::string> opened_, refused_;
  FakePush push_;
};

}  // namespace rt::headless
