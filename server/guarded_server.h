// cpp-httplib's server made to hold against slow, many and malformed clients: a request's line
// and headers, and then its body, must each arrive within a time limit; a body is refused
// beyond a size; a head whose body's length is ambiguous is refused; the worker pool grows while
// every worker is busy (so held answers never keep a request waiting), and once it is full,
// connections that are slow to send their request give their worker up to those that wait; the
// listen queue takes a crowd arriving at once; and the port is bound without SO_REUSEPORT, so a
// second server on a busy port fails instead of sharing it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace tonvika::server {

struct GuardLimits {
  std::chrono::milliseconds headerTime{10000};  // for a request's line and headers together
  std::chrono::milliseconds bodyTime{10000};    // for its body, from the end of its headers
  std::size_t bodyBytes = 64 * 1024;            // a body as sent, chunk framing included
  std::size_t maxWorkers = 512;
};

// What the pool tells the connections: how many accepted ones wait for a worker.
struct PoolPressure {
  std::atomic<std::size_t> waiting{0};
};

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(GuardLimits limits);

  // Binds to host:port (0: any free port) with a listen queue for thousands of clients at
  // once. Returns the port, or -1.
  int bindDeep(const std::string& host, int port);

 private:
  // Replaces the library's connection loop so that the stream can hold the deadlines.
  bool process_and_close_socket(socket_t sock) override;
  bool waitForRequest(socket_t sock) const;

  GuardLimits limits_;
  std::shared_ptr<PoolPressure> pressure_ = std::make_shared<PoolPressure>();
};

// A worker for every connection that finds no idle one, up to a maximum.
class GrowingPool final : public httplib::TaskQueue {
 public:
  GrowingPool(std::size_t maxWorkers, std::shared_ptr<PoolPressure> pressure)
      : maxWorkers_(maxWorkers), pressure_(std::move(pressure)) {}
  ~GrowingPool() override;
  void enqueue(std::function<void()> job) override;
  void shutdown() override;

 private:
  void work();
  void notePressure();

  std::size_t maxWorkers_;
  std::shared_ptr<PoolPressure> pressure_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tonvika::server
