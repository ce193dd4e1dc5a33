#include "server/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace tonvika::server {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kStopCheck{100};  // how soon an idle connection notices stop()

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

// A connection's socket with a read buffer (the library reads headers a byte at a time) and,
// while a request's line and headers are read, a deadline for all of them together: a client
// that sends a header line every few seconds would pass every single read's time limit.
class GuardedStream final : public httplib::Stream {
 public:
  GuardedStream(socket_t sock, milliseconds readTimeout, milliseconds writeTimeout)
      : sock_(sock), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

  void startHeaders(milliseconds limit) { headerDeadline_ = Clock::now() + limit; }
  void headersDone() { headerDeadline_.reset(); }
  bool buffered() const { return next_ < end_; }

  bool is_readable() const override { return buffered() || ready(POLLIN, readBudget()); }
  bool is_writable() const override { return ready(POLLOUT, writeTimeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (!buffered()) {
      if (!ready(POLLIN, readBudget())) return -1;
      ssize_t n = receive(buffer_, sizeof buffer_);
      if (n <= 0) return n;
      next_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    std::size_t count = std::min(size, end_ - next_);
    std::copy(buffer_ + next_, buffer_ + next_ + count, ptr);
    next_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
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
  milliseconds readBudget() const {
    if (!headerDeadline_) return readTimeout_;
    auto left = std::chrono::duration_cast<milliseconds>(*headerDeadline_ - Clock::now());
    return std::max(milliseconds(0), std::min(readTimeout_, left));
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
  std::optional<Clock::time_point> headerDeadline_;
  char buffer_[4096];
  std::size_t next_ = 0, end_ = 0;
};

milliseconds toMs(time_t seconds, time_t microseconds) {
  return milliseconds(seconds * 1000 + microseconds / 1000);
}

}  // namespace

GuardedServer::GuardedServer(milliseconds headerTimeLimit, std::size_t maxWorkers)
    : headerTimeLimit_(headerTimeLimit) {
  set_socket_options(reuseAddressOnly);
  // httplib takes ownership of the queue it is given.
  new_task_queue = [maxWorkers] { return new GrowingPool(maxWorkers); };
}

// Waits for the next request on a kept-alive connection, at most the keep-alive time, and
// gives up early when the server stops.
bool GuardedServer::waitForRequest(socket_t sock) const {
  auto deadline = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
  while (svr_sock_ != INVALID_SOCKET && Clock::now() < deadline) {
    pollfd p{sock, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(kStopCheck.count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
  return false;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  GuardedStream stream(sock, toMs(read_timeout_sec_, read_timeout_usec_),
                       toMs(write_timeout_sec_, write_timeout_usec_));
  bool ok = true;
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    if (!stream.buffered() && !waitForRequest(sock)) break;
    stream.startHeaders(headerTimeLimit_);
    bool closed = false;
    bool headersRead = false;
    ok = process_request(stream, left == 1 || svr_sock_ == INVALID_SOCKET, closed,
                         [&](httplib::Request&) {
                           stream.headersDone();
                           headersRead = true;
                         });
    // The library answers headers that ran out of time or made no sense with 400 and would go
    // on reading the rest as the next request.
    if (!ok || closed || !headersRead) break;
  }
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
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace tonvika::server
