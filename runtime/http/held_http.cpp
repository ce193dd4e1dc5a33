/*
 * Stores requests as closures until release() makes the Http they need, then runs them against it
 * in order. get, post and stream all go through hold(), which queues before the release and passes
 * straight through after it. A queued request is shared between the queue and the caller's handle,
 * so the same handle works before and after the release. poll() does nothing until then.
 */
#include "runtime/http/held_http.h"

#include <algorithm>
#include <utility>

namespace rt {

// Moves from held (issue set) to issued (live set); with neither pending it counts as finished and
// poll() drops it.
struct HeldHttp::Waiting {
  std::function<HttpRequest(Http&)> issue;  // empty once issued or cancelled
  HttpRequest live;
};

namespace {

class WaitingControl : public HttpRequest::Control {
 public:
  explicit WaitingControl(std::shared_ptr<HeldHttp::Waiting> waiting)
      : waiting_(std::move(waiting)) {}
  void cancel() override {
    // Before the release this makes release() skip the request; after it issue is already empty
    // and live is what gets cancelled.
    waiting_->issue = nullptr;
    waiting_->live.cancel();
  }
  bool finished() const override { return !waiting_->issue && !waiting_->live.pending(); }

 private:
  std::shared_ptr<HeldHttp::Waiting> waiting_;
};

}  // namespace

HeldHttp::HeldHttp(std::function<std::unique_ptr<Http>()> makeHttp)
    : makeHttp_(std::move(makeHttp)) {}

// The requests end before the Http they run on.
HeldHttp::~HeldHttp() {
  // A caller's handle may keep a Waiting alive beyond this object, and http_, declared last, is
  // destroyed before the queue, so live has to be ended explicitly here.
  for (const auto& w : waiting_) w->live.cancel();
}

void HeldHttp::release() {
  if (http_) return;
  http_ = makeHttp_();
  for (const auto& w : waiting_) {
    // The exchange empties issue as the closure is taken, so each one runs at most once.
    if (w->issue) w->live = std::exchange(w->issue, nullptr)(*http_);
  }
}

HttpRequest HeldHttp::hold(std::function<HttpRequest(Http&)> issue) {
  if (http_) return issue(*http_);
  auto waiting = std::make_shared<Waiting>();
  waiting->issue = std::move(issue);
  waiting_.push_back(waiting);
  return HttpRequest(std::make_unique<WaitingControl>(std::move(waiting)));
}

HttpRequest HeldHttp::get(const std::string& url, HttpCallbacks callbacks) {
  // The address is captured by copy since the caller's string may be gone by the release; mutable
  // lets the single run move the callbacks out.
  return hold([url, callbacks = std::move(callbacks)](Http& http) mutable {
    return http.get(url, std::move(callbacks));
  });
}

HttpRequest HeldHttp::post(const std::string& url, const FormFields& fields,
                           HttpCallbacks callbacks) {
  return hold([url, fields, callbacks = std::move(callbacks)](Http& http) mutable {
    return http.post(url, fields, std::move(callbacks));
  });
}

HttpRequest HeldHttp::stream(const std::string& url, StreamCallbacks callbacks) {
  return hold([url, callbacks = std::move(callbacks)](Http& http) mutable {
    return http.stream(url, std::move(callbacks));
  });
}

void HeldHttp::poll() {
  if (!http_) return;
  http_->poll();
  // Requests issued after release() are returned straight from the real Http; only the ones
  // that waited are kept here, and only until they finish.
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                [](const auto& w) { return !w->issue && !w->live.pending(); }),
                 waiting_.end());
}

}  // namespace rt
