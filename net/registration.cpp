/*
 * Chains up to two posts per address through callbacks: a completed first post registers, a failed
 * one starts the second, whose answer decides. Sendings under way together share one store key, so
 * the last to register leaves its address there.
 */
#include "net/registration.h"

#include <algorithm>

#include "shell/local_store.h"

#include "net/api.h"

namespace tonvika::net {

Registration::Registration(rt::Http& http, rt::KeyValueStore& store, const AppSettings& settings,
                           Listener onRegistered)
    : http_(http), store_(store), settings_(settings), onRegistered_(std::move(onRegistered)) {}

// Finished requests are dropped here, never from their own callbacks.
void Registration::send(const std::string& address) {
  requests_.erase(std::remove_if(requests_.begin(), requests_.end(),
                                 [](const rt::HttpRequest& r) { return !r.pending(); }),
                  requests_.end());
  sendLeadForm(address);
}

void Registration::sendLeadForm(const std::string& address) {
  rt::FormFields fields = {
      {"mauticform[email]", address},
      {"mauticform[submit]", "1"},
      {"mauticform[formId]", "2"},
      {"mauticform[return]", ""},
      {"mauticform[formName]", settings_.leadFormName},
  };
  rt::HttpCallbacks callbacks;
  // The response goes unread, so completion alone counts as registration; the address is captured
  // by value because the caller's reference may be gone by then.
  callbacks.onComplete = [this, address](const rt::HttpResponse&) { registered(address); };
  callbacks.onFailure = [this, address](const rt::HttpFailure&) { sendMailRegister(address); };
  requests_.push_back(http_.post(settings_.path_leadForm, fields, std::move(callbacks)));
}

void Registration::sendMailRegister(const std::string& address) {
  rt::HttpCallbacks callbacks;
  callbacks.onComplete = [this, address](const rt::HttpResponse& response) {
    // The match is exact: "retorno=success" or an answer without retorno, which reads as empty,
    // counts as failed.
    if (decodeVariables(response.body)["retorno"] == "Success")
      registered(address);
    else
      failed();
  };
  callbacks.onFailure = [this](const rt::HttpFailure&) { failed(); };
  requests_.push_back(
      http_.post(settings_.path_mailRegister, {{"email", address}}, std::move(callbacks)));
}

void Registration::registered(const std::string& address) {
  store_.set(local_store::kEmail, address);
  store_.flush();
  onRegistered_();
}

void Registration::failed() {
  // Locking keeps the listener alive during its call; if it is gone or was never set, the failure
  // passes silently.
  if (auto listener = onFailed_.lock()) (*listener)();
}

}  // namespace tonvika::net
