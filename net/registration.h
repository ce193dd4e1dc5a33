// The sending of an address left in the e-mail form: the marketing-form post, the content
// server's mail register when that service cannot be reached, and `email` stored once one of
// them has taken the address. The root owns it for the whole run, so that a sending goes on to
// its end after the version-check screen and its form are gone; the form only shows how a
// sending ends while it is there to show it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/http/http.h"
#include "runtime/store/store.h"

#include "shell/app_settings.h"

namespace tonvika::net {

class Registration {
 public:
  using Listener = std::function<void()>;

  // `onRegistered` runs for every sending that ends in a registration, once the address has
  // been stored and flushed.
  Registration(rt::Http& http, rt::KeyValueStore& store, const AppSettings& settings,
               Listener onRegistered);
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  // Posts the address. A second sending while one is under way runs beside it.
  void send(const std::string& address);
  // Who hears that a sending failed (both posts): heard while the caller keeps it alive.
  void setFailureListener(std::weak_ptr<const Listener> listener) {
    onFailed_ = std::move(listener);
  }

 private:
  void sendLeadForm(const std::string& address);
  void sendMailRegister(const std::string& address);
  void registered(const std::string& address);
  void failed();

  rt::Http& http_;
  rt::KeyValueStore& store_;
  AppSettings settings_;
  Listener onRegistered_;
  std::weak_ptr<const Listener> onFailed_;
  std::vector<rt::HttpRequest> requests_;
};

}  // namespace tonvika::net
