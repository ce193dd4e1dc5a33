#include "server/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <sstream>

#include <strings.h>

namespace tonvika::server {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kStopCheck{100};  // how soon a waiting connection notices stop() or a crowd
// How long a request may take to arrive before its connection gives its worker up to a client
// that waits for one; a client on the loopback sends a whole request in far less.
constexpr milliseconds kCrowdedGrace{500};
constexpr int kListenBacklog = 4096;  // the kernel caps it at net.core.somaxconn
// After a refusal, how long what the client still sends is read and dropped: a socket closed
// with unread bytes is reset, and the reset can destroy the answer before the client reads it.
constexpr milliseconds kLinger{1000};

void reuseAddressOnly(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

const char* reasonOf(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
  }
  return "Error";
}

const char* textOf(int status) {
  switch (status) {
    case 400: return "Pedido inválido\n";
    case 408: return "Tempo do pedido esgotado\n";
    case 413: return "Pedido grande demais\n";
  }
  return "Erro\n";
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// A Content-Length value: digits, or a list of equal ones. Nothing when it is not.
std::optional<std::uint64_t> lengthOf(const std::string& value) {
  std::optional<std::uint64_t> length;
  std::istringstream items(value);
  std::string item;
  while (std::getline(items, item, ',')) {
    item = httplib::detail::trim_copy(item);
    if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos) return {};
    std::size_t first = std::min(item.find_first_not_of('0'), item.size() - 1);
    // More digits than any length can have is still a length, too large to take.
    std::uint64_t value = item.size() - first > 18 ? UINT64_MAX : std::stoull(item.substr(first));
    if (length && *length != value) return {};
    length = value;
  }
  return length;
}

// The status refusing a request's head for how its body is framed (0: none). A length and a
// chunked coding together, or lengths that disagree, let the body end in two places: what one
// reader takes for the body another reads as the next request.
int framingRefusal(const httplib::Request& req, std::size_t bodyBytes) {
  std::size_t codings = req.get_header_value_count("Transfer-Encoding");
  auto [first, end] = req.headers.equal_range("Content-Length");
  if (codings > 0 && first != end) return 400;
  if (codings > 1) return 400;
  if (codings == 1 &&
      !equalsIgnoringCase(httplib::detail::trim_copy(req.get_header_value("Transfer-Encoding")),
                          "chunked"))
    return 400;
  std::optional<std::uint64_t> length;
  for (auto it = first; it != end; ++it) {
    std::optional<std::uint64_t> one = lengthOf(it->second);
    if (!one || (length && *length != *one)) return 400;
    length = one;
  }
  return length && *length > bodyBytes ? 413 : 0;
}

// A connection's socket with a read buffer (the library reads headers a byte at a time) and,
// while a request is read, a deadline: one for its line and headers together, then one for its
// body (a client that sends a byte every few seconds would pass every single read's time
// limit), and a count of the body's bytes. A connection still reading its request after a
// grace while other clients wait for a worker gives its worker up. What the guard refuses it
// answers itself, and the connection then takes and sends nothing more.
class GuardedStream final : public httplib::Stream {
 public:
  GuardedStream(socket_t sock, milliseconds readTimeout, milliseconds writeTimeout,
                const GuardLimits& limits, const PoolPressure& pressure)
      : sock_(sock),
        readTimeout_(readTimeout),
        writeTimeout_(writeTimeout),
        limits_(limits),
        pressure_(pressure) {}

  void startHeaders() {
    startPhase(limits_.headerTime);
    countingBody_ = false;
  }
  void startBody() {
    startPhase(limits_.bodyTime);
    countingBody_ = true;
    bodyRead_ = 0;
  }
  bool buffered() const { return next_ < end_; }
  bool refused() const { return refused_; }

  void refuse(int status) {
    if (refused_) return;
    std::string text = textOf(status);
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
                         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                         std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
    for (std::size_t sent = 0; sent < answer.size();) {
      ssize_t n = write(answer.data() + sent, answer.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    refused_ = true;
  }

  bool is_readable() const override { return buffered() || waitToRead() == Wait::Ready; }
  bool is_writable() const override { return ready(POLLOUT, writeTimeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (refused_) return -1;
    if (!buffered()) {
      if (waitToRead() != Wait::Ready) {
        refuse(408);
        return -1;
      }
      ssize_t n = receive(buffer_, sizeof buffer_);
      if (n <= 0) return n;
      next_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    std::size_t count = std::min(size, end_ - next_);
    if (countingBody_ && (bodyRead_ += count) > limits_.bodyBytes) {
      refuse(413);
      return -1;
    }
    std::copy(buffer_ + next_, buffer_ + next_ + count, ptr);
    next_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (refused_ || !is_writable()) return -1;
    ssize_t n;
    do n = send(sock_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      addressOf(address, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      addressOf(address, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  enum class Wait { Ready, Late, Crowded };

  void startPhase(milliseconds limit) {
    phaseStart_ = Clock::now();
    deadline_ = phaseStart_ + limit;
  }

  // Waits for bytes: at most the read timeout and up to the deadline, and no longer once the
  // request has been slow while others wait for a worker.
  Wait waitToRead() const {
    Clock::time_point until = std::min(Clock::now() + readTimeout_, deadline_);
    for (;;) {
      if (pressure_.waiting > 0 && Clock::now() - phaseStart_ > kCrowdedGrace) return Wait::Crowded;
      auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
      if (left.count() <= 0) return Wait::Late;
      if (ready(POLLIN, std::min(left, kStopCheck))) return Wait::Ready;
    }
  }

  bool ready(short events, milliseconds timeout) const {
    if (timeout.count() <= 0) return false;
    pollfd p{sock_, events, 0};
    int n;
    do n = poll(&p, 1, static_cast<int>(timeout.count()));
    while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }

  ssize_t receive(char* into, std::size_t size) {
    ssize_t n;
    do n = recv(sock_, into, size, 0);
    while (n < 0 && errno == EINTR);
    return n;
  }

  socket_t sock_;
  milliseconds readTimeout_, writeTimeout_;
  const GuardLimits& limits_;
  const PoolPressure& pressure_;
  Clock::time_point phaseStart_, deadline_;
  bool countingBody_ = false;
  std::size_t bodyRead_ = 0;
  bool refused_ = false;
  char buffer_[4096];
  std::size_t next_ = 0, end_ = 0;
};

// Ends the sending side and reads what the client still sends, until it closes or for a while.
void dropWhatFollows(socket_t sock) {
  shutdown(sock, SHUT_WR);
  auto until = Clock::now() + kLinger;
  char buffer[16384];
  for (auto left = kLinger; left.count() > 0;
       left = std::chrono::duration_cast<milliseconds>(until - Clock::now())) {
    pollfd p{sock, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
    if (recv(sock, buffer, sizeof buffer, 0) <= 0) return;
  }
}

milliseconds toMs(time_t seconds, time_t microseconds) {
  return milliseconds(seconds * 1000 + microseconds / 1000);
}

}  // namespace

GuardedServer::GuardedServer(GuardLimits limits) : limits_(limits) {
  set_socket_options(reuseAddressOnly);
  // httplib takes ownership of the queue it is given.
  new_task_queue = [maxWorkers = limits_.maxWorkers, pressure = pressure_] {
    return new GrowingPool(maxWorkers, pressure);
  };
}

int GuardedServer::bindDeep(const std::string& host, int port) {
  int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  // The library listens with a queue of 5; listening again on the socket deepens it.
  if (bound > 0 && ::listen(svr_sock_, kListenBacklog) != 0) return -1;
  return bound;
}

// Waits for the next request on a connection, at most the keep-alive time, and gives up early
// when the server stops or, after a grace, when clients wait for a worker.
bool GuardedServer::waitForRequest(socket_t sock) const {
  auto start = Clock::now();
  auto deadline = start + std::chrono::seconds(keep_alive_timeout_sec_);
  auto crowdedOut = [&] { return pressure_->waiting > 0 && Clock::now() - start > kCrowdedGrace; };
  while (svr_sock_ != INVALID_SOCKET && !crowdedOut() && Clock::now() < deadline) {
    pollfd p{sock, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(kStopCheck.count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
  return false;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  GuardedStream stream(sock, toMs(read_timeout_sec_, read_timeout_usec_),
                       toMs(write_timeout_sec_, write_timeout_usec_), limits_, *pressure_);
  bool ok = true;
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    if (!stream.buffered() && !waitForRequest(sock)) break;
    stream.startHeaders();
    bool closed = false;
    bool headersRead = false;
    ok = process_request(stream, left == 1 || svr_sock_ == INVALID_SOCKET, closed,
                         [&](httplib::Request& req) {
                           headersRead = true;
                           if (int status = framingRefusal(req, limits_.bodyBytes)) {
                             stream.refuse(status);
                             // Refused, the request matches no route and has no body to read.
                             req.method.clear();
                             req.headers.erase("Content-Length");
                             req.headers.erase("Transfer-Encoding");
                           }
                           stream.startBody();
                         });
    // The library answers headers that made no sense with 400 and would go on reading the rest
    // as the next request; after a refusal (the guard's own answer) the rest is no request either.
    if (!ok || closed || !headersRead || stream.refused()) break;
  }
  if (stream.refused()) dropWhatFollows(sock);
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return ok;
}

GrowingPool::~GrowingPool() { shutdown(); }

void GrowingPool::enqueue(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(std::move(job));
  if (idle_ < jobs_.size() && workers_.size() < maxWorkers_)
    workers_.emplace_back([this] { work(); });
  notePressure();
  wake_.notify_one();
}

void GrowingPool::shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ && workers_.empty()) return;
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void GrowingPool::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;  // stopping, and nothing left to answer
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    notePressure();
    lock.unlock();
    job();
    lock.lock();
  }
}

// Called with the lock held. Below the maximum every waiting job has a worker starting for it.
void GrowingPool::notePressure() {
  std::size_t unserved = jobs_.size() > idle_ ? jobs_.size() - idle_ : 0;
  pressure_->waiting = workers_.size() < maxWorkers_ ? 0 : unserved;
}

}  // namespace tonvika::server
