// cpp-httplib's server made to hold against slow and many clients: a request's line and headers
// must arrive within a time limit, the worker pool grows while every worker is busy (so held
// answers never keep a request waiting), and the port is bound without SO_REUSEPORT, so a
// second server on a busy port fails instead of sharing it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace tonvika::server {

class GuardedServer : public httplib::Server {
 public:
  GuardedServer(std::chrono::milliseconds headerTimeLimit, std::size_t maxWorkers);

 private:
  // Replaces the library's connection loop so that the stream can hold a header deadline.
  bool process_and_close_socket(socket_t sock) override;
  bool waitForRequest(socket_t sock) const;

  std::chrono::milliseconds headerTimeLimit_;
};

// A worker for every connection that finds no idle one, up to a maximum.
class GrowingPool final : public httplib::TaskQueue {
 public:
  explicit GrowingPool(std::size_t maxWorkers) : maxWorkers_(maxWorkers) {}
  ~GrowingPool() override;
  void enqueue(std::function<void()> job) override;
  void shutdown() override;

 private:
  void work();

  std::size_t maxWorkers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tonvika::server
