// check_server_mc, the first screen of every start: it asks the content server for the
// current version and lets the start-up go on when it is ours, or offers the update. A
// registration through its e-mail form also lets the start-up go on (the root hears of it).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/runtime.h"

#include "shell/app_settings.h"
#include "shell/app_state.h"

#include "net/registration.h"

#include "widgets/email_form.h"

namespace tonvika {

class VersionCheckScreen {
 public:
  static constexpr const char* kAsking = "Conectando ao Servidor! Aguarde...";
  static constexpr const char* kOutdated = "Há uma versão mais nova deste aplicativo!";
  static constexpr const char* kNoServer = "Erro ao conectar com o Servidor!";

  // `onMatch` runs when the server names our version, as the screen starts leaving; `onGone`
  // when the screen has slid out, however it left. The registration outlives the screen.
  VersionCheckScreen(rt::Runtime& runtime, AppState& state, net::Registration& registration,
                     const AppSettings& settings, std::function<void()> onMatch,
                     std::function<void()> onGone);
  VersionCheckScreen(const VersionCheckScreen&) = delete;
  VersionCheckScreen& operator=(const VersionCheckScreen&) = delete;

  const std::shared_ptr<rt::MovieClip>& view() const { return view_; }
  // check_server_fundo, what the screen shows where no other element is.
  rt::DisplayObject& background() const;
  // The screen's set-up; the screen must be fitted and on the stage.
  void start();

  // The whole screen slides out to the left; a version answer after this changes nothing.
  void leave();

  const std::string& Uver() const { return Uver_; }
  const std::string& Uurl() const { return Uurl_; }

 private:
  void centreHeader();
  void onVersionAnswer(const rt::HttpResponse& response);
  void onVersionFailure();
  void onPressAtualizar();

  rt::Runtime& runtime_;
  AppState& state_;
  net::Registration& registration_;
  AppSettings settings_;
  std::function<void()> onMatch_;
  std::function<void()> onGone_;
  std::shared_ptr<rt::MovieClip> view_;
  rt::TextField& check_server_label_;
  rt::DisplayObject& bt_check_server_atualizar_;
  rt::ListenerHandle updatePress_;
  std::unique_ptr<EmailForm> form_;
  std::string Uver_, Uurl_;
  bool leaving_ = false;
  rt::HttpRequest versionRequest_;
};

}  // namespace tonvika
