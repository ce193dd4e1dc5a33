// The addresses and identifiers of the content server and the outside services. They are fixed
// in the build (tonvika_settings.h); tests and the demo set-up point the app at another
// content server with withServer().
#pragma once

#include <string>

#include "tonvika_settings.h"

namespace tonvika {

struct AppSettings {
  std::string path_server = settings::path_server;
  std::string path_youtubeEmbed = settings::path_youtubeEmbed;
  std::string path_mailRegister = settings::path_mailRegister;
  std::string path_leadForm = settings::path_leadForm;
  std::string leadFormName = settings::leadFormName;
  std::string contactEmail = settings::contactEmail;
  std::string ONESIGNAL_APP_ID = settings::ONESIGNAL_APP_ID;
  std::string GCM_PROJECT_NUMBER = settings::GCM_PROJECT_NUMBER;
};

// The same settings with another content server (a base address ending in "/"). The
// addresses that lay on the old server's site move with it; the others stay.
inline AppSettings withServer(AppSettings s, const std::string& server) {
  auto move = [&](std::string& address) {
    if (address.compare(0, s.path_server.size(), s.path_server) == 0)
      address = server + address.substr(s.path_server.size());
  };
  move(s.path_mailRegister);
  move(s.path_leadForm);
  s.path_server = server;
  return s;
}

}  // namespace tonvika
