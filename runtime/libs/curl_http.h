// The desktop's HTTP client: libcurl's multi interface, driven from poll() on the event thread.
// All transfers share the multi handle's connection cache and DNS cache, so requests to the
// content server one after another reuse one kept-alive connection. Posts never do: each goes
// out once on a connection of its own, and libcurl never sends one again by itself.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "runtime/http/http.h"

namespace rt::libs {

struct CurlHttpOptions {
  long connectTimeoutMs = 10000;  // a server that does not accept in this time fails the request
  // Fails a transfer that receives less than a byte a second for this long. libcurl averages
  // the speed over its last five seconds, so a body that stops after a burst fails about five
  // seconds later than this. Streams have no overall time limit, so a long one may take its time.
  long stallTimeoutSeconds = 30;
  // A whole answer (a list, a picture, a post's answer) that has not fully arrived by then
  // fails, however it trickles in.
  long answerDeadlineMs = kAnswerDeadlineMs;
  bool reuseConnections = true;  // false: a new connection for every request (for measurements)
  // When set, a thread of the client's own waits on the transfers' sockets and libcurl's
  // timers and calls this (from that thread) when poll() has work, so that an event loop can
  // sleep until then. It must be safe to call from any thread.
  std::function<void()> wakeLoop;
};

class CurlHttp final : public Http {
 public:
  explicit CurlHttp(CurlHttpOptions options = {});
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  HttpRequest get(const std::string& url, HttpCallbacks callbacks) override;
  HttpRequest post(const std::string& url, const FormFields& fields,
                   HttpCallbacks callbacks) override;
  HttpRequest stream(const std::string& url, StreamCallbacks callbacks) override;
  // Moves every transfer on, hands over the chunks that arrived, then finishes the transfers
  // that are done. A poll() from inside one of its own callbacks does nothing.
  void poll() override;

  // Sleeps until a transfer has something to do or timeoutMs has passed: for loops that have
  // nothing else to wait on (tools, tests).
  void wait(int timeoutMs);
  // Transfers issued and not yet finished or cancelled.
  std::size_t activeTransfers() const;
  // Connections opened so far by finished or cancelled transfers.
  long connectionsOpened() const;

 private:
  class Engine;
  std::shared_ptr<Engine> engine_;
};

}  // namespace rt::libs
