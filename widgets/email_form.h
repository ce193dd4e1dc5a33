// The e-mail registration form form_email_mc of the version-check screen: one field, a send
// button and two message lines. It checks the address and hands it to the registration, which
// posts it and stores it; the form shows the sending and its failure while it is there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

#include "shell/app_settings.h"

#include "net/registration.h"

namespace tonvika {

// The field's text passes when it has none of the 28 characters an address may not hold, has
// both "@" and "." and is at most 254 characters long. Nothing else is checked.
bool passesAddressCheck(std::string_view text);

class EmailForm {
 public:
  static constexpr const char* kPlaceholder = "Email";  // defaultEmailEntry
  static constexpr const char* kSending = "[  Enviando! Aguarde...  ]";
  static constexpr const char* kEmpty = "[  Preencha o campo Email!  ]";
  static constexpr const char* kInvalid = "[  Formato de Email Inválido!  ]";
  static constexpr const char* kSendFailed = "[  Erro no Envio!  ]";

  // `form` is form_email_mc with its children email_txt, error_txt, error_txt1 and
  // bt_continuar. The field shows "Email" and takes the input focus, with the soft keyboard,
  // when it is touched. The registration outlives the form.
  EmailForm(rt::Runtime& runtime, std::shared_ptr<rt::DisplayObject> form,
            net::Registration& registration, const AppSettings& settings);
  // Gives the soft keyboard back.
  ~EmailForm();
  EmailForm(const EmailForm&) = delete;
  EmailForm& operator=(const EmailForm&) = delete;

  std::string contactLine() const;
  // The form is on its way out: the field gives up the focus, and with it the soft keyboard.
  void leave();

 private:
  void onFocusIn();
  void onFocusOut();
  void onPressContinuar();
  void sendFailed();
  void showPlaceholder();
  void showSoftKeyboard(bool shown);

  rt::Runtime& runtime_;
  std::shared_ptr<rt::DisplayObject> form_;
  net::Registration& registration_;
  AppSettings settings_;
  rt::TextField& email_txt_;
  rt::TextField& error_txt_;
  rt::TextField& error_txt1_;
  rt::DisplayObject& bt_continuar_;
  // The field was left empty by a touch on the send button; "Email" comes back after the press.
  bool placeholderAfterPress_ = false;
  bool softKeyboard_ = false;
  std::vector<rt::ListenerHandle> listeners_;
  // Heard by the registration while the form lives.
  std::shared_ptr<const net::Registration::Listener> onSendFailed_;
};

}  // namespace tonvika
