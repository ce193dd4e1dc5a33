// vertical_mc, the portrait face's container: it registers the device for push notifications
// each time it is built and holds the list screen listas_mc over the background colour.
#pragma once

#include <memory>

#include "runtime/runtime.h"

#include "shell/app_settings.h"
#include "shell/app_state.h"

#include "browser/list_screen.h"

namespace tonvika {

// Starts push registration when the device supports it and notifications are available.
void startPushRegistration(rt::Push& push, const AppSettings& settings);

class PortraitScreen {
 public:
  static constexpr rt::Color kBackground = 0x314861;

  PortraitScreen(rt::Runtime& runtime, AppState& state, const AppSettings& settings,
                 const PlayNote& playNote);
  PortraitScreen(const PortraitScreen&) = delete;
  PortraitScreen& operator=(const PortraitScreen&) = delete;

  const std::shared_ptr<rt::Sprite>& view() const { return view_; }
  ListScreen& listas_mc() { return *listas_mc_; }

 private:
  std::shared_ptr<rt::Sprite> view_;
  std::unique_ptr<ListScreen> listas_mc_;  // built after push registration has started
};

}  // namespace tonvika
