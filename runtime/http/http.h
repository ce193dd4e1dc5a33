// HTTP as the app sees it: asynchronous requests whose callbacks run on the event thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/picture/picture.h"

namespace rt {

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  int status = 0;
  std::string body;
};

struct HttpFailure {
  int status = 0;       // HTTP status for 4xx/5xx answers, 0 when there was no answer
  std::string message;  // for logs and tests, never shown to the user
};

// Answers are kept whole in memory, so their size is capped: a longer answer (an endless one
// included) fails as a broken connection would, with status 0, once the cap is passed.
inline constexpr std::size_t kTextAnswerLimit = std::size_t{4} << 20;      // version, lists, posts
inline constexpr std::size_t kPictureAnswerLimit = std::size_t{32} << 20;  // thumbnails, banners
// A whole answer that has not fully arrived this long after its request fails the same way,
// however slowly it trickles in. Streams have no such limit: they fail only when they stall.
inline constexpr long kAnswerDeadlineMs = 30000;

struct HttpCallbacks {
  std::function<void(const HttpResponse&)> onComplete;
  std::function<void(const HttpFailure&)> onFailure;
  std::size_t maxBytes = kTextAnswerLimit;
};

// A streaming load: progress after every chunk, then exactly one of complete or failure. Its
// chunks are handed over as they arrive, so its length is not capped.
struct StreamCallbacks {
  std::function<void(std::string_view chunk)> onChunk;
  std::function<void(std::uint64_t loaded, std::uint64_t total)> onProgress;  // total 0: unknown
  std::function<void()> onComplete;
  std::function<void(const HttpFailure&)> onFailure;
};

// Owned by whoever issued the request: destroying or cancelling it ends the request, and no
// callback runs after that.
class HttpRequest {
 public:
  class Control {
   public:
    virtual ~Control() = default;
    virtual void cancel() = 0;
    virtual bool finished() const = 0;
  };

  HttpRequest() = default;
  explicit HttpRequest(std::unique_ptr<Control> c) : control_(std::move(c)) {}
  HttpRequest(HttpRequest&&) noexcept = default;
  HttpRequest& operator=(HttpRequest&& other) noexcept {
    cancel();
    control_ = std::move(other.control_);
    return *this;
  }
  ~HttpRequest() { cancel(); }
  void cancel() {
    if (control_) control_->cancel();
    control_.reset();
  }
  bool pending() const { return control_ && !control_->finished(); }

 private:
  std::unique_ptr<Control> control_;
};

// Every answer with status 4xx or 5xx ends in onFailure, and so does a request for an empty
// address (net/ gives one for a file name it refuses). A post follows no redirect: a 3xx is its
// answer. Callbacks run from poll(), on the event thread, never inside the call that issued the
// request.
class Http {
 public:
  virtual ~Http() = default;
  [[nodiscard]] virtual HttpRequest get(const std::string& url, HttpCallbacks callbacks) = 0;
  // The fields are form-encoded here (application/x-www-form-urlencoded).
  [[nodiscard]] virtual HttpRequest post(const std::string& url, const FormFields& fields,
                                         HttpCallbacks callbacks) = 0;
  [[nodiscard]] virtual HttpRequest stream(const std::string& url, StreamCallbacks callbacks) = 0;
  // Drives transfers and runs the callbacks of finished ones.
  virtual void poll() = 0;
};

// A picture fetched (up to kPictureAnswerLimit bytes) and decoded; bytes that are no picture,
// or a picture larger than the decoder takes, end in onFailure.
[[nodiscard]] HttpRequest loadPicture(Http& http, const PictureDecoder& decoder,
                                      const std::string& url,
                                      std::function<void(PicturePtr)> onPicture,
                                      std::function<void(const HttpFailure&)> onFailure);

// application/x-www-form-urlencoded pieces. percentEncode keeps only the unreserved characters
// (letters, digits, "-._~"), so the text can stand as a query value: a blank becomes "%20".
std::string percentEncode(std::string_view text);
// The same for a file name put into an address's path: "/" stays a separator.
std::string percentEncodePath(std::string_view text);
std::string formEncode(const FormFields& fields);
// &, <, >, " and ' as character references, so that text can stand in HTML and its attributes.
std::string escapeHtml(std::string_view text);
// Pairs in their order; "+" reads as a blank, a piece without "=" as a name with empty value.
FormFields formDecode(std::string_view body);

}  // namespace rt
