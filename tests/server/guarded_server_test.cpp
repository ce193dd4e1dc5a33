// server/guarded_server, server/main: the demo server under what a broken world sends.
// A second server on its port, many held answers, clients that send their headers a line at a
// time, a parent killed without warning.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "runtime/libs/curl_http.h"

#include "net/api.h"

#include "tests/support/demo_server.h"
#include "tests/support/polling.h"

extern char** environ;

namespace {

using tonvika::test::DemoServer;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int connectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the server has closed the connection (without waiting); what it sent first is read
// and dropped.
bool closedByServer(int fd) {
  char buffer[4096];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
  }
  return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

std::string videosUrl(const DemoServer& server) {
  tonvika::AppState s;
  tonvika::net::setServerBases(s, server.base());
  return tonvika::net::videoListUrl(s);
}

struct Count {
  int answers = 0;
  int failures = 0;
};

rt::HttpCallbacks countInto(Count& c) {
  return {[&c](const rt::HttpResponse&) { ++c.answers; },
          [&c](const rt::HttpFailure&) { ++c.failures; }};
}

TEST(DemoServerUnderLoad, ASecondServerOnABusyPortFails) {
  DemoServer first;
  EXPECT_THROW(DemoServer second({"--port", std::to_string(first.port())}), std::runtime_error);
  EXPECT_EQ(tonvika::test::exitStatusOf({"--port", std::to_string(first.port())}), 1);
}

TEST(DemoServerUnderLoad, TheReleaseGetsThroughManyHeldAnswers) {
  DemoServer server({"--hold", "request_list_videos.php"});
  rt::libs::CurlHttp http;
  constexpr int kHeld = 40;  // more than a fixed pool of workers would have
  Count held;
  std::vector<rt::HttpRequest> requests;
  for (int i = 0; i < kHeld; ++i) requests.push_back(http.get(videosUrl(server), countInto(held)));
  auto start = Clock::now();
  // A release frees only the answers held by then: release until every one has come.
  for (int round = 0; round < 20 && held.answers < kHeld; ++round) {
    Count release;
    auto r = http.get(server.base() + "control/release", countInto(release));
    ASSERT_TRUE(tonvika::test::pollUntil(
        http, [&] { return release.answers + release.failures > 0; }, 5000))
        << "the release waited behind the held answers";
    EXPECT_EQ(release.answers, 1);
    tonvika::test::pollUntil(
        http, [&] { return held.answers == kHeld; }, 200);
  }
  EXPECT_EQ(held.answers, kHeld);
  EXPECT_EQ(held.failures, 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
}

TEST(DemoServerUnderLoad, HeadersSentALineAtATimeAreCutOffAndStarveNoOne) {
  DemoServer server({"--header-limit-ms", "1000"});
  constexpr int kSlow = 30;
  std::vector<int> slow;
  for (int i = 0; i < kSlow; ++i) {
    int fd = connectTo(server.port());
    ASSERT_GE(fd, 0);
    std::string line = "GET /mobile/listas/queries/request_list_videos.php HTTP/1.1\r\n";
    send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  rt::libs::CurlHttp http;
  Count normal;
  auto start = Clock::now();
  auto request = http.get(videosUrl(server), countInto(normal));
  Clock::duration normalTook{};
  int closed = 0;
  std::vector<bool> isClosed(kSlow, false);
  while (Clock::now() - start < std::chrono::seconds(6) &&
         (closed < kSlow || normal.answers == 0)) {
    for (int i = 0; i < kSlow; ++i) {
      if (isClosed[i]) continue;
      const std::string header = "X-Lento: 1\r\n";
      if (send(slow[i], header.data(), header.size(), MSG_NOSIGNAL) < 0 ||
          closedByServer(slow[i])) {
        isClosed[i] = true;
        ++closed;
      }
    }
    bool wasDone = normal.answers + normal.failures > 0;
    tonvika::test::pollUntil(
        http, [] { return false; }, 200);
    if (!wasDone && normal.answers + normal.failures > 0) normalTook = Clock::now() - start;
  }
  for (int fd : slow) close(fd);
  EXPECT_EQ(normal.answers, 1);
  // A burst of connections can overflow the listening socket's queue, which costs a retry.
  EXPECT_LT(normalTook, std::chrono::seconds(5)) << "a normal request waited behind the slow ones";
  EXPECT_EQ(closed, kSlow) << "slow headers were let through";
}

// The server started the way `run` starts it, by a shell that is then killed with SIGKILL.
TEST(DemoServerUnderLoad, EndsWhenItsParentIsKilled) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::string server = TONVIKA_BINARY_DIR "/server/tonvika-server";
  std::vector<std::string> args = {"/bin/sh", "-c", "\"$0\" --port 0 --parent $$ & echo $!; wait",
                                   server};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t shell = -1;
  ASSERT_EQ(posix_spawn(&shell, "/bin/sh", &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);

  // Reads the server's output until it ends (the pipe closes when the server has gone).
  auto readFor = [&](milliseconds cap, const std::function<bool(const std::string&)>& enough) {
    std::string out;
    auto deadline = Clock::now() + cap;
    while (Clock::now() < deadline && !enough(out)) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[256];
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) return out + "<end>";
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  };
  auto twoLines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n') >= 2; };
  std::string first = readFor(milliseconds(20000), twoLines);
  pid_t serverPid = std::atoi(first.c_str());  // the shell's line, then the server's
  ASSERT_GT(serverPid, 0) << first;
  ASSERT_NE(first.find("\nlistening on http://127.0.0.1:"), std::string::npos) << first;

  kill(shell, SIGKILL);
  waitpid(shell, nullptr, 0);
  std::string rest = readFor(milliseconds(5000), [](const std::string& s) {
    return s.find("<end>") != std::string::npos;
  });
  close(fds[0]);
  bool ended = rest.find("<end>") != std::string::npos;
  if (!ended) kill(serverPid, SIGTERM);
  EXPECT_TRUE(ended) << "the server outlived the shell that started it";
}

}  // namespace
