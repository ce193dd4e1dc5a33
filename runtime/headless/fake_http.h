// HTTP for tests: every request is recorded and waits until the test answers it, fails it or
// leaves it hanging, in any order. Callbacks run from poll() only (the harness polls on every
// turn of the main loop); a cancelled request never calls back.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/http/http.h"

namespace rt::headless {

struct RecordedRequest {
  enum class State { Pending, Answered, Failed, Cancelled };
  std::uint64_t id = 0;
  std::string method;  // "GET", "POST", or "STREAM" (a GET whose body arrives in pieces)
  std::string url;
  FormFields fields;  // POST only
  State state = State::Pending;
};

class FakeHttp : public Http {
 public:
  FakeHttp();
  ~FakeHttp() override;

  HttpRequest get(const std::string& url, HttpCallbacks callbacks) override;
  HttpRequest post(const std::string& url, const FormFields& fields,
                   HttpCallbacks callbacks) override;
  HttpRequest stream(const std::string& url, StreamCallbacks callbacks) override;
  void poll() override;

  // Every request in the order issued.
  const std::deque<RecordedRequest>& requests() const;
  // Those still waiting for an answer, in the order issued.
  std::vector<const RecordedRequest*> pending() const;
  // The first waiting request whose URL contains `urlPart`, or nullptr.
  const RecordedRequest* findPending(std::string_view urlPart) const;

  // Answers a waiting request (4xx and 5xx end in onFailure with that status). A stream gets
  // the body in pieces of kStreamChunkBytes, each with its progress, then completes. The
  // callbacks run at the next poll(). False when the request is not waiting.
  bool respond(std::uint64_t id, int status, std::string body);
  bool respondTo(std::string_view urlPart, int status, std::string body);
  // No answer at all (a dead server, no network).
  bool fail(std::uint64_t id, std::string message = "connection refused");
  bool failTo(std::string_view urlPart, std::string message = "connection refused");
  // Part of a stream's body; total is the announced size (0: unknown). The stream stays
  // waiting for more, respond() or fail().
  bool sendChunk(std::uint64_t id, std::string bytes, std::uint64_t total);

  static constexpr std::size_t kStreamChunkBytes = 16 * 1024;

 private:
  struct State;
  class Control;
  HttpRequest issue(std::string method, const std::string& url, FormFields fields,
                    HttpCallbacks callbacks, StreamCallbacks streamCallbacks);
  std::shared_ptr<State> state_;
};

}  // namespace rt::headless
