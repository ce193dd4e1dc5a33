#include "runtime/libs/curl_http.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <curl/curl.h>

namespace rt::libs {
namespace {

constexpr long kIdleConnections = 8;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// One request in flight. The write callback only collects bytes; the app's callbacks run later
// from poll(), outside libcurl, so they may issue or cancel requests freely.
struct Transfer {
  std::uint64_t id = 0;
  bool streaming = false;
  HttpCallbacks whole;
  StreamCallbacks stream;
  EasyHandle easy;
  std::string received;      // the whole answer, or a stream's bytes not yet handed over
  std::uint64_t loaded = 0;  // body bytes so far, error pages included
  bool errorStatus = false;  // status 4xx/5xx: the body is an error page, dropped
  bool tooLong = false;      // a whole answer passed its cap: the transfer was aborted
  bool done = false;
  CURLcode result = CURLE_OK;
  char errorText[CURL_ERROR_SIZE] = {};
};

long responseStatus(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// Returning fewer bytes than given aborts the transfer.
std::size_t onBytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  if (!transfer.streaming && transfer.loaded + bytes > transfer.whole.maxBytes) {
    transfer.tooLong = true;
    return 0;
  }
  transfer.loaded += bytes;
  if (responseStatus(transfer.easy.get()) >= 400) {
    transfer.errorStatus = true;  // keep reading, so the connection stays reusable
    return bytes;
  }
  transfer.received.append(data, bytes);
  return bytes;
}

std::uint64_t announcedLength(CURL* easy) {
  curl_off_t length = -1;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

HttpFailure failureOf(const Transfer& t) {
  if (t.tooLong)
    return HttpFailure{0,
                       "the answer is longer than " + std::to_string(t.whole.maxBytes) + " bytes"};
  long status = responseStatus(t.easy.get());
  if (t.result == CURLE_OK && (t.errorStatus || status >= 400)) {
    return HttpFailure{static_cast<int>(status), "HTTP status " + std::to_string(status)};
  }
  std::string message = t.errorText[0] != '\0' ? t.errorText : curl_easy_strerror(t.result);
  return HttpFailure{0, message};
}

// libcurl sends a request again by itself when a reused connection closes before any answer
// (or an HTTP/2 stream is refused), and a service that had read the post would then record it
// twice. A post goes out once, on a connection of its own over HTTP/1.1: the app's fallback
// is the only second try. It follows no redirect either, so the form's fields never reach an
// address the answer names: a 3xx is the post's answer.
void configurePost(CURL* easy, const std::string& body) {
  curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
}

// Wakes the event loop when a transfer's socket is ready or one of libcurl's timers is due.
// The multi handle is for one thread at a time: the watcher holds it only while it waits in
// curl_multi_poll, and gives it up as soon as the event thread asks (curl_multi_wakeup ends
// the wait). After a wake it waits no more until the event thread has moved the transfers on,
// so a socket that stays readable cannot make it spin.
class SocketWatch {
 public:
  // The event thread's turn with the multi handle, for as long as it lives.
  class Turn {
   public:
    explicit Turn(SocketWatch* watch) : watch_(watch) {
      if (!watch_) return;
      watch_->wanted_ = true;
      curl_multi_wakeup(watch_->multi_);
      lock_ = std::unique_lock<std::mutex>(watch_->mutex_);
    }
    ~Turn() {
      if (!watch_) return;
      watch_->wanted_ = false;
      lock_.unlock();
      watch_->changed_.notify_one();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    SocketWatch* watch_;
    std::unique_lock<std::mutex> lock_;
  };

  SocketWatch(CURLM* multi, std::function<void()> wake)
      : multi_(multi), wake_(std::move(wake)), thread_([this] { watch(); }) {}
  ~SocketWatch() {
    {
      Turn turn(this);
      quit_ = true;
    }
    thread_.join();
  }
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

  // Called during a Turn: whether there are transfers to watch from now on.
  void arm(bool transfersRunning) { armed_ = transfersRunning; }

 private:
  // An upper bound only: libcurl shortens the wait to its next timer.
  static constexpr int kLongestWaitMs = 1000;

  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return quit_ || (armed_ && !wanted_); });
      if (quit_) return;
      int ready = 0;
      curl_multi_poll(multi_, nullptr, 0, kLongestWaitMs, &ready);
      long dueInMs = -1;
      curl_multi_timeout(multi_, &dueInMs);
      if (ready > 0 || dueInMs == 0) {
        armed_ = false;
        wake_();
      }
    }
  }

  CURLM* multi_;
  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> wanted_{false};
  bool armed_ = false;  // under mutex_, like quit_
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace

class CurlHttp::Engine {
 public:
  class Control;

  explicit Engine(CurlHttpOptions options) : options_(options) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    // The app's one pool: idle connections kept for reuse, whatever is in flight at the moment.
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kIdleConnections);
    if (options_.wakeLoop) watch_ = std::make_unique<SocketWatch>(multi_, options_.wakeLoop);
  }
  ~Engine() {
    watch_.reset();
    for (auto& [id, transfer] : transfers_) curl_multi_remove_handle(multi_, transfer->easy.get());
    transfers_.clear();
    curl_multi_cleanup(multi_);
    curl_global_cleanup();
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  std::uint64_t start(const std::string& url, std::unique_ptr<Transfer> transfer,
                      const std::string* postBody);
  void cancel(std::uint64_t id);
  bool running(std::uint64_t id) const { return transfers_.count(id) != 0; }
  void poll();
  void wait(int timeoutMs) {
    SocketWatch::Turn turn(watch_.get());
    curl_multi_poll(multi_, nullptr, 0, timeoutMs, nullptr);
  }
  std::size_t activeTransfers() const { return transfers_.size(); }
  long connectionsOpened() const { return connectionsOpened_; }

 private:
  void configure(CURL* easy, Transfer& transfer, const std::string& url) const;
  Transfer* find(std::uint64_t id);
  std::unique_ptr<Transfer> detach(std::uint64_t id);
  bool addToMulti(CURL* easy);
  std::vector<std::uint64_t> moveOn();
  std::vector<std::uint64_t> collectDone();
  void handOverChunks();
  void finish(std::uint64_t id);

  CurlHttpOptions options_;
  CURLM* multi_ = nullptr;
  std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers_;
  std::vector<std::uint64_t> failedAtStart_;
  std::uint64_t nextId_ = 1;
  long connectionsOpened_ = 0;
  bool polling_ = false;
  std::unique_ptr<SocketWatch> watch_;  // only with options_.wakeLoop
};

// What an HttpRequest holds: it reaches the engine only while the engine lives.
class CurlHttp::Engine::Control final : public HttpRequest::Control {
 public:
  Control(std::weak_ptr<Engine> engine, std::uint64_t id) : engine_(std::move(engine)), id_(id) {}
  void cancel() override {
    if (auto engine = engine_.lock()) engine->cancel(id_);
  }
  bool finished() const override {
    auto engine = engine_.lock();
    return !engine || !engine->running(id_);
  }

 private:
  std::weak_ptr<Engine> engine_;
  std::uint64_t id_;
};

void CurlHttp::Engine::configure(CURL* easy, Transfer& transfer, const std::string& url) const {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBytes);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options_.connectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options_.stallTimeoutSeconds);
  // An announced length over the cap fails before the body is read, and a body dripped in
  // slowly enough to pass the stall rule still ends at the deadline.
  if (!transfer.streaming) {
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(transfer.whole.maxBytes));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, options_.answerDeadlineMs);
  }
  if (!options_.reuseConnections) {
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  }
}

std::uint64_t CurlHttp::Engine::start(const std::string& url, std::unique_ptr<Transfer> transfer,
                                      const std::string* postBody) {
  std::uint64_t id = nextId_++;
  transfer->id = id;
  transfer->easy.reset(curl_easy_init());
  bool started = false;
  if (transfer->easy) {
    configure(transfer->easy.get(), *transfer, url);
    if (postBody) configurePost(transfer->easy.get(), *postBody);
    started = addToMulti(transfer->easy.get());
  }
  if (!started) {
    // Reported from the next poll(), never from inside the call that issued the request.
    transfer->done = true;
    transfer->result = CURLE_FAILED_INIT;
    failedAtStart_.push_back(id);
    if (options_.wakeLoop) options_.wakeLoop();
  }
  transfers_.emplace(id, std::move(transfer));
  return id;
}

Transfer* CurlHttp::Engine::find(std::uint64_t id) {
  auto it = transfers_.find(id);
  return it == transfers_.end() ? nullptr : it->second.get();
}

std::unique_ptr<Transfer> CurlHttp::Engine::detach(std::uint64_t id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return nullptr;
  std::unique_ptr<Transfer> transfer = std::move(it->second);
  transfers_.erase(it);
  if (transfer->easy) {
    SocketWatch::Turn turn(watch_.get());
    curl_multi_remove_handle(multi_, transfer->easy.get());
    long connects = 0;
    curl_easy_getinfo(transfer->easy.get(), CURLINFO_NUM_CONNECTS, &connects);
    connectionsOpened_ += connects;
  }
  return transfer;
}

void CurlHttp::Engine::cancel(std::uint64_t id) { detach(id); }

bool CurlHttp::Engine::addToMulti(CURL* easy) {
  SocketWatch::Turn turn(watch_.get());
  bool added = curl_multi_add_handle(multi_, easy) == CURLM_OK;
  if (watch_ && added) watch_->arm(true);
  return added;
}

// libcurl's part of a poll, in one turn with the multi handle: the app's callbacks run after.
std::vector<std::uint64_t> CurlHttp::Engine::moveOn() {
  SocketWatch::Turn turn(watch_.get());
  int running = 0;
  curl_multi_perform(multi_, &running);
  std::vector<std::uint64_t> done = collectDone();
  if (watch_) watch_->arm(running > 0);
  return done;
}

std::vector<std::uint64_t> CurlHttp::Engine::collectDone() {
  std::vector<std::uint64_t> done;
  done.swap(failedAtStart_);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    if (!transfer) continue;
    transfer->done = true;
    transfer->result = message->data.result;
    done.push_back(transfer->id);
  }
  return done;
}

// Each callback may cancel any request, so every step looks its transfer up again.
void CurlHttp::Engine::handOverChunks() {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, transfer] : transfers_) {
    if (transfer->streaming && !transfer->received.empty()) ids.push_back(id);
  }
  for (std::uint64_t id : ids) {
    Transfer* transfer = find(id);
    if (!transfer) continue;
    std::string chunk = std::move(transfer->received);
    transfer->received.clear();
    // A copy runs: the callback may cancel its own request, which frees the transfer.
    if (auto onChunk = transfer->stream.onChunk) onChunk(chunk);
    transfer = find(id);
    if (transfer && transfer->stream.onProgress) {
      std::uint64_t total = 0;
      {
        SocketWatch::Turn turn(watch_.get());
        total = announcedLength(transfer->easy.get());
      }
      auto onProgress = transfer->stream.onProgress;
      onProgress(transfer->loaded, total);
    }
  }
}

void CurlHttp::Engine::finish(std::uint64_t id) {
  std::unique_ptr<Transfer> t = detach(id);
  if (!t) return;
  bool ok = t->result == CURLE_OK && !t->errorStatus && responseStatus(t->easy.get()) < 400;
  if (t->streaming) {
    if (ok && t->stream.onComplete) t->stream.onComplete();
    if (!ok && t->stream.onFailure) t->stream.onFailure(failureOf(*t));
  } else {
    if (ok && t->whole.onComplete) {
      t->whole.onComplete(
          HttpResponse{static_cast<int>(responseStatus(t->easy.get())), std::move(t->received)});
    }
    if (!ok && t->whole.onFailure) t->whole.onFailure(failureOf(*t));
  }
}

void CurlHttp::Engine::poll() {
  if (polling_) return;
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(polling_);
  std::vector<std::uint64_t> done = moveOn();
  handOverChunks();
  for (std::uint64_t id : done) finish(id);
}

CurlHttp::CurlHttp(CurlHttpOptions options) : engine_(std::make_shared<Engine>(options)) {}

CurlHttp::~CurlHttp() = default;

HttpRequest CurlHttp::get(const std::string& url, HttpCallbacks callbacks) {
  auto transfer = std::make_unique<Transfer>();
  transfer->whole = std::move(callbacks);
  std::uint64_t id = engine_->start(url, std::move(transfer), nullptr);
  return HttpRequest(std::make_unique<Engine::Control>(engine_, id));
}

HttpRequest CurlHttp::post(const std::string& url, const FormFields& fields,
                           HttpCallbacks callbacks) {
  auto transfer = std::make_unique<Transfer>();
  transfer->whole = std::move(callbacks);
  std::string body = formEncode(fields);
  std::uint64_t id = engine_->start(url, std::move(transfer), &body);
  return HttpRequest(std::make_unique<Engine::Control>(engine_, id));
}

HttpRequest CurlHttp::stream(const std::string& url, StreamCallbacks callbacks) {
  auto transfer = std::make_unique<Transfer>();
  transfer->streaming = true;
  transfer->stream = std::move(callbacks);
  std::uint64_t id = engine_->start(url, std::move(transfer), nullptr);
  return HttpRequest(std::make_unique<Engine::Control>(engine_, id));
}

void CurlHttp::poll() { engine_->poll(); }
void CurlHttp::wait(int timeoutMs) { engine_->wait(timeoutMs); }
std::size_t CurlHttp::activeTransfers() const { return engine_->activeTransfers(); }
long CurlHttp::connectionsOpened() const { return engine_->connectionsOpened(); }

}  // namespace rt::libs
