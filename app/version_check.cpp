#include "app/version_check.h"

#include "shell/elements.h"
#include "net/api.h"

namespace tonvika {
namespace {
constexpr double kSlideMs = 1000;
}

VersionCheckScreen::VersionCheckScreen(rt::Runtime& runtime, AppState& state, rt::KeyValueStore& store,
                                       const AppSettings& settings, std::function<void()> onHandOver,
                                       std::function<void()> onGone)
    : runtime_(runtime),
      state_(state),
      store_(store),
      settings_(settings),
      onHandOver_(std::move(onHandOver)),
      onGone_(std::move(onGone)),
      view_(runtime.art().make("check_server_mc")),
      check_server_label_(element<rt::TextField>(*view_, "check_server_label")),
      bt_check_server_atualizar_(element(*view_, "bt_check_server_atualizar")) {
  view_->setName("check_server_mc");
}

void VersionCheckScreen::start() {
  element<rt::TextField>(*view_, "top_logo_info_texto_versao").setText("Aplicativo: versão " + state_.ref_versao);
  check_server_label_.setText(kAsking);
  bt_check_server_atualizar_.setVisible(false);
  rt::HttpCallbacks callbacks;
  callbacks.onComplete = [this](const rt::HttpResponse& r) { onVersionAnswer(r); };
  callbacks.onFailure = [this](const rt::HttpFailure&) { onVersionFailure(); };
  versionRequest_ = runtime_.http().get(net::versionRequestUrl(state_), std::move(callbacks));
  updateListener_ = bt_check_server_atualizar_.addListener(rt::EventType::TouchDown,
                                                           [this](rt::Event&) { onPressAtualizar(); });
  form_ = std::make_unique<net::EmailForm>(runtime_, elementPtr(*view_, "form_email_mc"), store_,
                                           settings_, [this] { onRegistered(); });
}

// Once the form has let the start-up go on, a late answer changes nothing.
void VersionCheckScreen::onVersionAnswer(const rt::HttpResponse& response) {
  if (handedOver_) return;
  net::Variables answer = net::decodeVariables(response.body);
  Uurl_ = answer["Surl"];
  Uver_ = answer["Sver"];
  if (Uver_ == state_.ref_versao) {
    runtime_.tweens().slide(view_, rt::Property::X, 0, -(view_->width() + 30), kSlideMs,
                            [this] { onGone_(); });
    handOver();
    return;
  }
  check_server_label_.setText(kOutdated);
  bt_check_server_atualizar_.setVisible(true);
}

void VersionCheckScreen::onVersionFailure() {
  if (handedOver_) return;
  check_server_label_.setText(kNoServer);
}

// Only web addresses go to the browser: the answer comes from outside.
void VersionCheckScreen::onPressAtualizar() {
  if (rt::isWebAddress(Uurl_)) runtime_.device().openUrl(Uurl_);
}

// The form slides itself out; the screen leaves once it is gone.
void VersionCheckScreen::onRegistered() {
  if (handedOver_) return;
  formGone_ = runtime_.scheduler().after(kSlideMs, [this] { onGone_(); });
  handOver();
}

void VersionCheckScreen::handOver() {
  if (handedOver_) return;
  handedOver_ = true;
  onHandOver_();
}

}  // namespace tonvika
