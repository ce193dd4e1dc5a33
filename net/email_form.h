// The e-mail registration form form_email_mc of the version-check screen: one field, a send
// button and two message lines. A registered address is posted to the marketing-form service,
// or to the content server's mail register when that service cannot be reached.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_settings.h"
#include "runtime/runtime.h"

namespace tonvika::net {

// The field's text passes when it has none of the 28 characters an address may not hold, has
// both "@" and "." and is at most 254 characters long. Nothing else is checked.
bool passesAddressCheck(std::string_view text);

class EmailForm {
 public:
  static constexpr const char* defaultEmailEntry = "Email";
  static constexpr const char* kSending = "[  Enviando! Aguarde...  ]";
  static constexpr const char* kEmpty = "[  Preencha o campo Email!  ]";
  static constexpr const char* kInvalid = "[  Formato de Email Inválido!  ]";
  static constexpr const char* kSendFailed = "[  Erro no Envio!  ]";

  // `form` is form_email_mc with its children email_txt, error_txt, error_txt1 and
  // bt_continuar; it must be on the stage, since the field takes the input focus here.
  // `onRegistered` runs once per successful registration, as the form starts sliding out.
  EmailForm(rt::Runtime& runtime, std::shared_ptr<rt::DisplayObject> form, rt::KeyValueStore& store,
            const AppSettings& settings, std::function<void()> onRegistered);
  EmailForm(const EmailForm&) = delete;
  EmailForm& operator=(const EmailForm&) = delete;

  std::string contactLine() const;

 private:
  void onFocusIn();
  void onFocusOut();
  void onTyped();
  void onPressContinuar();
  void sendLeadForm(const std::string& address);
  void sendMailRegister(const std::string& address);
  void registered(const std::string& address);
  void sendFailed();
  void showPlaceholder();

  rt::Runtime& runtime_;
  std::shared_ptr<rt::DisplayObject> form_;
  rt::KeyValueStore& store_;
  AppSettings settings_;
  std::function<void()> onRegistered_;
  rt::TextField& email_txt_;
  rt::TextField& error_txt_;
  rt::TextField& error_txt1_;
  rt::DisplayObject& bt_continuar_;
  // True while the field shows the placeholder we put there and nobody has typed since.
  bool showingPlaceholder_ = false;
  // The field was left empty by a touch on the send button; "Email" comes back after the press.
  bool placeholderAfterPress_ = false;
  std::vector<rt::ListenerHandle> listeners_;
  // A second touch of the button starts a second sending beside the first.
  std::vector<rt::HttpRequest> requests_;
};

}  // namespace tonvika::net
