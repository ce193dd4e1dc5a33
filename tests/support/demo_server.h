// The real tonvika-server binary, started on a free loopback port for one test and stopped
// with it. Its log (one JSON object per request) is read back from its standard output.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tonvika::test {

class DemoServer {
 public:
  explicit DemoServer(std::vector<std::string> options = {});
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  int port() const { return port_; }
  std::string base() const;  // "http://127.0.0.1:PORT/"
  // Every request logged so far. The server logs a request before it answers, so an answer
  // that has arrived is always in the log.
  const std::vector<nlohmann::json>& requests();
  // The logged requests whose path is path.
  std::vector<nlohmann::json> requestsTo(const std::string& path);

 private:
  std::string readLine(int timeoutMs);
  void drain();

  pid_t pid_ = -1;
  int output_ = -1;
  int port_ = 0;
  std::string pending_;
  std::vector<nlohmann::json> log_;
};

// Runs the server with these options to its end (for options it refuses) and returns its
// exit status.
int exitStatusOf(std::vector<std::string> options);

// A free loopback port with nothing listening on it.
int unusedPort();

// The demo content, as the server serves it.
std::string contentRoot();
std::string readContentFile(const std::string& relativePath);

}  // namespace tonvika::test
