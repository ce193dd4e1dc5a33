#include "app/version_check.h"

#include "shell/elements.h"

#include "net/api.h"

namespace tonvika {
namespace {
constexpr double kSlideMs = 1000;
constexpr double kDesignWidth = 1080;
}  // namespace

VersionCheckScreen::VersionCheckScreen(rt::Runtime& runtime, AppState& state,
                                       net::Registration& registration, const AppSettings& settings,
                                       std::function<void()> onMatch, std::function<void()> onGone)
    : runtime_(runtime),
      state_(state),
      registration_(registration),
      settings_(settings),
      onMatch_(std::move(onMatch)),
      onGone_(std::move(onGone)),
      view_(runtime.art().make("check_server_mc")),
      check_server_label_(element<rt::TextField>(*view_, "check_server_label")),
      bt_check_server_atualizar_(element(*view_, "bt_check_server_atualizar")) {
  view_->setName("check_server_mc");
}

rt::DisplayObject& VersionCheckScreen::background() const {
  return element(*view_, "check_server_fundo");
}

void VersionCheckScreen::start() {
  centreHeader();
  element<rt::TextField>(*view_, "top_logo_info_texto_versao")
      .setText("Aplicativo: versão " + state_.ref_versao);
  check_server_label_.setText(kAsking);
  bt_check_server_atualizar_.setVisible(false);
  rt::HttpCallbacks callbacks;
  callbacks.onComplete = [this](const rt::HttpResponse& r) { onVersionAnswer(r); };
  callbacks.onFailure = [this](const rt::HttpFailure&) { onVersionFailure(); };
  versionRequest_ = runtime_.http().get(net::versionRequestUrl(state_), std::move(callbacks));
  updatePress_ = bt_check_server_atualizar_.addListener(rt::EventType::TouchDown,
                                                        [this](rt::Event&) { onPressAtualizar(); });
  form_ = std::make_unique<EmailForm>(runtime_, elementPtr(*view_, "form_email_mc"), registration_,
                                      settings_);
}

// The logo and the name side by side, centred as they are drawn: on a screen stretched sideways
// the logo's box widens with it while the logo, drawn in the middle of its box, and the letters of
// the name keep their shapes.
void VersionCheckScreen::centreHeader() {
  rt::DisplayObject& logo = element(*view_, "check_server_logo");
  auto& name = element<rt::TextField>(*view_, "check_server_nome");
  const double stretch = view_->scaleX() / view_->scaleY();
  const double gap = name.x() - (logo.x() + logo.width());
  const double logoWidth = logo.width() / stretch;
  const double nameWidth = name.layoutDrawnAt(stretch).width;
  const double left = (kDesignWidth - (logoWidth + gap + nameWidth)) / 2;
  logo.setX(left - (logo.width() - logoWidth) / 2);
  name.setX(left + logoWidth + gap);
}

void VersionCheckScreen::leave() {
  if (leaving_) return;
  leaving_ = true;
  form_->leave();
  // It slides out over the next screen: touches go through to that one.
  view_->setMouseChildren(false);
  view_->setMouseEnabled(false);
  runtime_.tweens().slide(view_, rt::Property::X, 0, -(view_->width() + 30), kSlideMs,
                          [this] { onGone_(); });
}

// Once a registration has let the start-up go on, a late answer changes nothing.
void VersionCheckScreen::onVersionAnswer(const rt::HttpResponse& response) {
  if (leaving_) return;
  net::VersionAnswer answer = net::readVersionAnswer(response.body);
  Uurl_ = answer.Surl;
  Uver_ = answer.Sver;
  if (Uver_ == state_.ref_versao) {
    leave();
    onMatch_();
    return;
  }
  check_server_label_.setText(kOutdated);
  bt_check_server_atualizar_.setVisible(true);
}

void VersionCheckScreen::onVersionFailure() {
  if (leaving_) return;
  check_server_label_.setText(kNoServer);
}

// Only web addresses go to the browser: the answer comes from outside.
void VersionCheckScreen::onPressAtualizar() {
  if (rt::isWebAddress(Uurl_)) runtime_.device().openUrl(Uurl_);
}

}  // namespace tonvika
