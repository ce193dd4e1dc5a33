/*
 * Builds the portrait face in one constructor: push registration, then the background, then the
 * list screen on top. The state's screen resolution must be set beforehand, since the background
 * is sized from it here.
 */
#include "app/portrait_screen.h"

namespace tonvika {

void startPushRegistration(rt::Push& push, const AppSettings& settings) {
  // The second question is put only to a device that supports push.
  if (push.supported() && push.notificationsAvailable())
    push.start(settings.ONESIGNAL_APP_ID, settings.GCM_PROJECT_NUMBER, true);
}

PortraitScreen::PortraitScreen(rt::Runtime& runtime, AppState& state, const AppSettings& settings,
                               const PlayNote& playNote)
    : view_(std::make_shared<rt::Sprite>()) {
  view_->setName("vertical_mc");
  startPushRegistration(runtime.device().push(), settings);
  auto background = std::make_shared<rt::Shape>();
  background->setName("vertical_fundo");
  background->fillRect({0, 0, state.ref_screenResolutionX, state.ref_screenResolutionY},
                       kBackground);
  view_->addChild(background);
  listas_mc_ = std::make_unique<ListScreen>(runtime, state, settings, playNote);
  view_->addChild(listas_mc_->view());
}

}  // namespace tonvika
