#include "browser/video_audios.h"

#include "shell/scaling.h"

namespace tonvika {

namespace {

constexpr rt::Color kPanel = 0x314861;
constexpr rt::Color kHandle = 0x334B65;
constexpr double kHandleDesignHeight = 100;
constexpr double kBackgroundHeight = 100;

}  // namespace

// The panel's frame: its background and its handle at the foot of the screen.
struct VideoAudios::Impl {
  std::shared_ptr<rt::Sprite> view = std::make_shared<rt::Sprite>();
  std::shared_ptr<rt::Shape> handle = std::make_shared<rt::Shape>();
  AppState* state = nullptr;
};

VideoAudios::VideoAudios(rt::Runtime&, AppState& state, double conteudosY) : impl_(std::make_unique<Impl>()) {
  impl_->state = &state;
  impl_->view->setName("info_audios_fundo_mc");
  auto background = std::make_shared<rt::Shape>();
  background->setName("info_audios_fundo_mcc");
  background->fillRect({0, 0, state.ref_screenResolutionX, kBackgroundHeight}, kPanel);
  impl_->view->addChild(background);
  impl_->handle->setName("bt_video_audios_fechar_mc");
  impl_->handle->fillRect({0, 0, 1080, kHandleDesignHeight}, kHandle);
  resizeMe(*impl_->handle, state.ref_screenResolutionX);
  impl_->view->addChild(impl_->handle);
  impl_->view->setY(state.ref_screenResolutionY - impl_->handle->height() - conteudosY);
}

VideoAudios::~VideoAudios() = default;

const std::shared_ptr<rt::Sprite>& VideoAudios::view() const { return impl_->view; }

double VideoAudios::handleHeight() const { return impl_->handle->height(); }

void VideoAudios::show() { impl_->view->setVisible(true); }

void VideoAudios::hide() { impl_->view->setVisible(false); }

void VideoAudios::startForVideo(const std::string&) {}

void VideoAudios::stopAndClose() {
  impl_->state->ref_playAudiosExe = false;
  impl_->state->ref_exerciciosExeID = "";
}

}  // namespace tonvika
