// check_server_mc, the first screen of every start: it asks the content server for the
// current version and lets the start-up go on when it is ours, or offers the update. Its
// e-mail form can also let the start-up go on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/app_settings.h"
#include "shell/app_state.h"
#include "net/email_form.h"
#include "runtime/runtime.h"

namespace tonvika {

class VersionCheckScreen {
 public:
  static constexpr const char* kAsking = "Conectando ao Servidor! Aguarde...";
  static constexpr const char* kOutdated = "Há uma versão mais nova deste aplicativo!";
  static constexpr const char* kNoServer = "Erro ao conectar com o Servidor!";

  // `onHandOver` runs at most once: when the version matches or the form registers an
  // address. `onGone` runs when what slides out after that has left the screen.
  VersionCheckScreen(rt::Runtime& runtime, AppState& state, rt::KeyValueStore& store,
                     const AppSettings& settings, std::function<void()> onHandOver,
                     std::function<void()> onGone);
  VersionCheckScreen(const VersionCheckScreen&) = delete;
  VersionCheckScreen& operator=(const VersionCheckScreen&) = delete;

  const std::shared_ptr<rt::MovieClip>& view() const { return view_; }
  // The screen's set-up; the screen must be fitted and on the stage.
  void start();

  const std::string& Uver() const { return Uver_; }
  const std::string& Uurl() const { return Uurl_; }

 private:
  void onVersionAnswer(const rt::HttpResponse& response);
  void onVersionFailure();
  void onPressAtualizar();
  void onRegistered();
  void handOver();

  rt::Runtime& runtime_;
  AppState& state_;
  rt::KeyValueStore& store_;
  AppSettings settings_;
  std::function<void()> onHandOver_;
  std::function<void()> onGone_;
  std::shared_ptr<rt::MovieClip> view_;
  rt::TextField& check_server_label_;
  rt::DisplayObject& bt_check_server_atualizar_;
  rt::ListenerHandle updateListener_;
  std::unique_ptr<net::EmailForm> form_;
  std::string Uver_, Uurl_;
  bool handedOver_ = false;
  rt::HttpRequest versionRequest_;
  rt::Subscription formGone_;
};

}  // namespace tonvika
