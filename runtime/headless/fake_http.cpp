/*
 * An HTTP client for tests that records requests and lets the test decide their answers. issue()
 * files a record and a listener under one id; respond(), fail() and sendChunk() only queue a
 * delivery, and poll() hands the queue to the callbacks. A record changes state as soon as it is
 * answered, but its listener stays until the delivery, so an answered request is not finished
 * before the next poll().
 */
#include "runtime/headless/fake_http.h"

#include <algorithm>
#include <map>
#include <string>

namespace rt::headless {

struct FakeHttp::State {
  // What a request still has to hear; dropped when it is cancelled or done.
  struct Listener {
    HttpCallbacks callbacks;
    StreamCallbacks stream;
    bool isStream = false;
    std::uint64_t streamedBytes = 0;
  };
  // For a Failure, body carries the message and status is 0. A total of 0 means that no total was
  // given.
  struct Delivery {
    std::uint64_t id;
    enum class Kind { Answer, Failure, Chunk } kind;
    int status;
    std::string body;
    std::uint64_t total;
  };
  // A deque, because appending to it leaves the record pointers given out by pending() and
  // findPending() valid.
  std::deque<RecordedRequest> records;
  std::map<std::uint64_t, Listener> listeners;
  std::vector<Delivery> queue;
  std::uint64_t nextId = 1;

  RecordedRequest* record(std::uint64_t id) {
    // Ids count from 1 in the order of the records, so id 3 is records[2].
    if (id == 0 || id > records.size()) return nullptr;
    return &records[id - 1];
  }
  void cancel(std::uint64_t id) {
    // Dropping the listener silences deliveries already queued. A record that has been answered or
    // has failed keeps that state.
    listeners.erase(id);
    if (RecordedRequest* r = record(id); r && r->state == RecordedRequest::State::Pending) {
      r->state = RecordedRequest::State::Cancelled;
    }
  }
  void deliver(const Delivery& d);
  void deliverStream(std::uint64_t id, const Delivery& d);
};

namespace {

bool isFailureStatus(int status) { return status >= 400; }

HttpFailure failureOf(int status, const std::string& message) {
  if (status == 0) return {0, message};
  return {status, "HTTP " + std::to_string(status)};
}

}  // namespace

void FakeHttp::State::deliver(const Delivery& d) {
  auto found = listeners.find(d.id);
  if (found == listeners.end()) return;  // cancelled in the meantime
  if (found->second.isStream) {
    deliverStream(d.id, d);
    return;
  }
  // Taken out and unlisted before the call, so the callback finds its request finished and may
  // issue or cancel others.
  HttpCallbacks callbacks = std::move(found->second.callbacks);
  listeners.erase(found);
  bool failed = d.kind == Delivery::Kind::Failure || isFailureStatus(d.status);
  if (!failed && d.body.size() > callbacks.maxBytes) {  // as the real client does past its cap
    if (callbacks.onFailure) callbacks.onFailure({0, "the answer is longer than its limit"});
    return;
  }
  if (failed && callbacks.onFailure) callbacks.onFailure(failureOf(d.status, d.body));
  if (!failed && callbacks.onComplete) callbacks.onComplete({d.status, d.body});
}

// Every callback may cancel the request: look it up again before each one.
void FakeHttp::State::deliverStream(std::uint64_t id, const Delivery& d) {
  auto listener = [&]() -> Listener* {
    auto found = listeners.find(id);
    return found == listeners.end() ? nullptr : &found->second;
  };
  bool failed = d.kind == Delivery::Kind::Failure || isFailureStatus(d.status);
  if (failed) {
    // The listener is still there: deliver() has just found it and no callback has run since.
    auto onFailure = std::move(listener()->stream.onFailure);
    listeners.erase(id);
    if (onFailure) onFailure(failureOf(d.status, d.body));
    return;
  }
  std::uint64_t total = d.total;
  // A closing answer knows the full size: 300 bytes streamed before and a body of 200 make 500. A
  // chunk without a total reports 0.
  if (d.kind == Delivery::Kind::Answer && total == 0)
    total = listener()->streamedBytes + d.body.size();
  // An empty body makes no chunk or progress calls and goes straight on to the completion.
  for (std::size_t at = 0; at < d.body.size(); at += kStreamChunkBytes) {
    Listener* l = listener();
    if (!l) return;
    std::string_view chunk = std::string_view(d.body).substr(at, kStreamChunkBytes);
    l->streamedBytes += chunk.size();
    std::uint64_t loaded = l->streamedBytes;
    // Copied, because onChunk may cancel the request, which destroys the listener and the
    // functions in it.
    auto onChunk = l->stream.onChunk;
    auto onProgress = l->stream.onProgress;
    if (onChunk) onChunk(chunk);
    if (onProgress && listener()) onProgress(loaded, total);
  }
  // After a chunk the listener stays for what follows; only an answer completes the stream.
  if (d.kind != Delivery::Kind::Answer) return;
  Listener* l = listener();
  if (!l) return;
  auto onComplete = std::move(l->stream.onComplete);
  listeners.erase(id);
  if (onComplete) onComplete();
}

class FakeHttp::Control : public HttpRequest::Control {
 public:
  // Holds the state weakly: once the client is gone, cancel() does nothing and finished() is true.
  Control(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
  void cancel() override {
    if (auto s = state_.lock()) s->cancel(id_);
  }
  bool finished() const override {
    auto s = state_.lock();
    return !s || !s->listeners.count(id_);
  }

 private:
  std::weak_ptr<State> state_;
  std::uint64_t id_;
};

FakeHttp::FakeHttp() : state_(std::make_shared<State>()) {}
FakeHttp::~FakeHttp() = default;

HttpRequest FakeHttp::issue(std::string method, const std::string& url, FormFields fields,
                            HttpCallbacks callbacks, StreamCallbacks streamCallbacks) {
  std::uint64_t id = state_->nextId++;
  // Read before `method` is moved into the record.
  bool isStream = method == "STREAM";
  state_->records.push_back(
      {id, std::move(method), url, std::move(fields), RecordedRequest::State::Pending});
  state_->listeners[id] = {std::move(callbacks), std::move(streamCallbacks), isStream, 0};
  // This only queues the failure, so the caller has its handle before onFailure runs.
  if (url.empty()) fail(id, "no address");  // as the real client fails it
  return HttpRequest(std::make_unique<Control>(state_, id));
}

HttpRequest FakeHttp::get(const std::string& url, HttpCallbacks callbacks) {
  return issue("GET", url, {}, std::move(callbacks), {});
}

HttpRequest FakeHttp::post(const std::string& url, const FormFields& fields,
                           HttpCallbacks callbacks) {
  return issue("POST", url, fields, std::move(callbacks), {});
}

HttpRequest FakeHttp::stream(const std::string& url, StreamCallbacks callbacks) {
  return issue("STREAM", url, {}, {}, std::move(callbacks));
}

void FakeHttp::poll() {
  // Keeps the state alive should a callback destroy the client.
  auto keep = state_;
  std::vector<State::Delivery> due;
  // Answers queued by callbacks wait for the next poll, and the list being walked stays unchanged.
  due.swap(state_->queue);
  for (const auto& d : due) state_->deliver(d);
}

const std::deque<RecordedRequest>& FakeHttp::requests() const { return state_->records; }

std::vector<const RecordedRequest*> FakeHttp::pending() const {
  std::vector<const RecordedRequest*> out;
  for (const auto& r : state_->records) {
    if (r.state == RecordedRequest::State::Pending) out.push_back(&r);
  }
  return out;
}

const RecordedRequest* FakeHttp::findPending(std::string_view urlPart) const {
  // Goes from the oldest record on, so of several pending matches the first issued is returned.
  for (const auto& r : state_->records) {
    if (r.state == RecordedRequest::State::Pending && r.url.find(urlPart) != std::string::npos)
      return &r;
  }
  return nullptr;
}

bool FakeHttp::respond(std::uint64_t id, int status, std::string body) {
  RecordedRequest* r = state_->record(id);
  if (!r || r->state != RecordedRequest::State::Pending) return false;
  // Changed now rather than at delivery: a second answer to the same id is refused, and
  // findPending() moves on to the next match.
  r->state =
      isFailureStatus(status) ? RecordedRequest::State::Failed : RecordedRequest::State::Answered;
  state_->queue.push_back({id, State::Delivery::Kind::Answer, status, std::move(body), 0});
  return true;
}

bool FakeHttp::respondTo(std::string_view urlPart, int status, std::string body) {
  const RecordedRequest* r = findPending(urlPart);
  return r && respond(r->id, status, std::move(body));
}

bool FakeHttp::fail(std::uint64_t id, std::string message) {
  RecordedRequest* r = state_->record(id);
  if (!r || r->state != RecordedRequest::State::Pending) return false;
  r->state = RecordedRequest::State::Failed;
  state_->queue.push_back({id, State::Delivery::Kind::Failure, 0, std::move(message), 0});
  return true;
}

bool FakeHttp::failTo(std::string_view urlPart, std::string message) {
  const RecordedRequest* r = findPending(urlPart);
  return r && fail(r->id, std::move(message));
}

bool FakeHttp::sendChunk(std::uint64_t id, std::string bytes, std::uint64_t total) {
  RecordedRequest* r = state_->record(id);
  if (!r || r->state != RecordedRequest::State::Pending || r->method != "STREAM") return false;
  // The record stays Pending so that more chunks or the closing answer can follow. Status 200
  // keeps deliverStream() from taking the chunk for a failure.
  state_->queue.push_back({id, State::Delivery::Kind::Chunk, 200, std::move(bytes), total});
  return true;
}

}  // namespace rt::headless
