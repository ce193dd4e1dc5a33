// The demo content server: the request scripts, pictures and audios of the app's content
// server, answered from a content folder, with switches that imitate a slow or failing network.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace tonvika::server {

class GuardedServer;

enum class FailMode {
  Unavailable,  // 503 Service Unavailable
  Drop,         // the head and half the body, then the connection is closed
  Stall,        // the head and half the body, then nothing more (the connection stays open)
  Endless,      // a body without end, as fast as the client reads it
};

// The mode's name, as the request log and --fail write it.
const char* failName(FailMode mode);

struct FailRule {
  FailMode mode = FailMode::Unavailable;
  std::string pattern;  // matches when the path or the raw request target contains it
};

struct Options {
  int port = TONVIKA_SERVER_DEFAULT_PORT;     // the build's path_server port; 0: any free port
  std::string root = TONVIKA_SERVER_CONTENT;  // the content folder, with the lists in dados/
  int delayMs = 0;                            // added before every answer
  std::size_t rate = 0;                       // bytes per second for file bodies; 0: no limit
  std::string version = "2.3.14";
  std::string updateUrl = "https://tonvika.example/baixar/android";
  std::vector<FailRule> failRules;
  std::vector<std::string> holdPatterns;  // answers held until GET /control/release
  bool leadFormDown = false;              // the marketing form drops its connections
  int headerLimitMs = 10000;  // a request line and headers that take longer close the connection
  int bodyLimitMs = 10000;    // so does a body that takes longer
  int parent = 0;             // the process whose end ends the server (0: none)
};

class ContentServer {
 public:
  // log receives one line per request; it is called from the server's worker threads, one
  // call at a time.
  ContentServer(Options options, std::function<void(const std::string&)> log);
  ~ContentServer();
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  // Binds to 127.0.0.1 only. Returns the port, or -1 when it cannot be bound.
  int bind();
  // Answers requests until stop() is called (from another thread) or the process ends.
  void run();
  void stop();

 private:
  struct Answer;
  void handle(const httplib::Request& req, httplib::Response& res);
  Answer route(const httplib::Request& req) const;
  Answer routeScript(const std::string& script, const httplib::Request& req) const;
  Answer routePost(const httplib::Request& req) const;
  Answer routeEmbed(const std::string& path) const;
  Answer fileAnswer(const std::string& path) const;
  Answer listAnswer(const std::string& dataFile, const std::string& key) const;
  void send(Answer answer, httplib::Response& res);
  void waitForRelease();
  void release();
  void writeLog(const httplib::Request& req, const Answer& answer);

  Options options_;
  std::function<void(const std::string&)> log_;
  std::unique_ptr<GuardedServer> http_;
  std::string rootCanonical_;
  std::mutex mutex_;  // guards the log and the held answers
  std::condition_variable released_;
  std::uint64_t releaseGeneration_ = 0;
};

// A server answering on a thread of its own from construction to destruction (tests and
// benchmarks); port() is -1 when it could not be bound.
class BackgroundServer {
 public:
  BackgroundServer(Options options, std::function<void(const std::string&)> log);
  ~BackgroundServer();
  BackgroundServer(const BackgroundServer&) = delete;
  BackgroundServer& operator=(const BackgroundServer&) = delete;

  int port() const { return port_; }
  std::string base() const;  // "http://127.0.0.1:PORT/"

 private:
  ContentServer server_;
  int port_ = -1;
  std::thread thread_;
};

}  // namespace tonvika::server
