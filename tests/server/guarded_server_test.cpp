// server/guarded_server, server/main: the demo server under what a broken world sends.
// A second server on its port, many held answers, clients that send their headers or bodies a
// byte at a time, bodies too large or framed two ways, a crowd at once, a parent killed without
// warning.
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
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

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

void sendAll(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// What the server answers, until it closes the connection or for at most cap.
std::string readAnswer(int fd, milliseconds cap) {
  std::string answer;
  auto deadline = Clock::now() + cap;
  char buffer[4096];
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  return answer;
}

// Bytes written by hand on a connection of their own, and the whole answer.
std::string exchange(int port, const std::string& bytes, milliseconds cap = milliseconds(5000)) {
  int fd = connectTo(port);
  if (fd < 0) return "";
  sendAll(fd, bytes);
  std::string answer = readAnswer(fd, cap);
  close(fd);
  return answer;
}

int statusOf(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::size_t answersIn(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("HTTP/1.1 "); at != std::string::npos;
       at = text.find("HTTP/1.1 ", at + 1))
    ++count;
  return count;
}

const std::string kRegisterHead =
    "POST /mobile/phpMailRegister.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n";

std::string chunked(const std::string& body) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", body.size());
  return size + body + "\r\n0\r\n\r\n";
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

// A head whose body could end in two places, followed by a request hidden in what one reader
// would take for the body: a refused head is answered alone and the connection closes.
TEST(DemoServerUnderLoad, ABodyFramedTwoWaysIsRefused) {
  DemoServer server;
  const std::string form = "email=a%40b.c";
  const std::string hidden =
      "GET /mobile/listas/queries/request_list_banners.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Connection: close\r\n\r\n";
  struct Case {
    const char* name;
    std::string headers;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"a length and chunked", "Content-Length: 13\r\nTransfer-Encoding: chunked\r\n",
       chunked(form), 400},
      {"chunked and a length", "Transfer-Encoding: chunked\r\nContent-Length: 4\r\n", chunked(form),
       400},
      {"two lengths", "Content-Length: 13\r\nContent-Length: 0\r\n", form, 400},
      {"a list of two lengths", "Content-Length: 13, 12\r\n", form, 400},
      {"a length that is no number", "Content-Length: +13\r\n", form, 400},
      {"a coding before chunked", "Transfer-Encoding: gzip, chunked\r\n", chunked(form), 400},
      {"two codings", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunked(form),
       400},
      {"the same length twice", "Content-Length: 13\r\nContent-Length: 13\r\n", form, 200},
      {"a length", "Content-Length: 13\r\n", form, 200},
      {"chunked", "Transfer-Encoding: chunked\r\n", chunked(form), 200},
  };
  std::size_t accepted = 0;
  for (const Case& c : cases) {
    std::string answer =
        exchange(server.port(), kRegisterHead + c.headers + "\r\n" + c.body + hidden);
    EXPECT_EQ(statusOf(answer), c.status) << c.name << "\n" << answer;
    if (c.status == 200) {
      ++accepted;
      EXPECT_NE(answer.find("retorno=Success"), std::string::npos) << c.name;
      EXPECT_EQ(answersIn(answer), 2u) << c.name << ": the next request is answered";
    } else {
      EXPECT_EQ(answersIn(answer), 1u) << c.name << ": what followed was read as a request";
      EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << c.name;
    }
  }
  EXPECT_EQ(server.requestsTo("/mobile/phpMailRegister.php").size(), accepted);
  EXPECT_EQ(server.requestsTo("/mobile/listas/queries/request_list_banners.php").size(), accepted);
}

TEST(DemoServerUnderLoad, ABodyOverItsLimitIsRefusedUnread) {
  DemoServer server;
  // Plain text: the library refuses url-encoded forms over 8 KiB itself, once it has read them.
  const std::string head =
      "POST /mobile/phpMailRegister.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: text/plain\r\nConnection: close\r\n";
  const std::string over(70 * 1024, 'a');
  const std::string atLimit(64 * 1024, 'a');
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"a gigabyte announced", head + "Content-Length: 1073741824\r\n\r\naaaa", 413},
      {"a length one over", head + "Content-Length: 65537\r\n\r\n" + over, 413},
      {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked(over), 413},
      {"without a length", head + "\r\n" + over, 413},
      {"a body at the limit",
       head + "Content-Length: " + std::to_string(atLimit.size()) + "\r\n\r\n" + atLimit, 200},
  };
  for (const Case& c : cases) {
    auto start = Clock::now();
    std::string answer = exchange(server.port(), c.request);
    EXPECT_EQ(statusOf(answer), c.status) << c.name << "\n" << answer.substr(0, 200);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << c.name;
  }
  EXPECT_EQ(server.requestsTo("/mobile/phpMailRegister.php").size(), 1u);
}

TEST(DemoServerUnderLoad, ABodySentAByteAtATimeIsCutOff) {
  DemoServer server({"--body-limit-ms", "1000"});
  int fd = connectTo(server.port());
  ASSERT_GE(fd, 0);
  auto start = Clock::now();
  sendAll(fd, kRegisterHead + "Content-Length: 100\r\n\r\n");
  std::string answer;
  while (Clock::now() - start < std::chrono::seconds(6) && answer.empty()) {
    sendAll(fd, "a");
    answer = readAnswer(fd, milliseconds(200));
  }
  auto took = Clock::now() - start;
  close(fd);
  EXPECT_EQ(statusOf(answer), 408) << answer;
  EXPECT_GE(took, milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_TRUE(server.requestsTo("/mobile/phpMailRegister.php").empty());
}

// Hundreds of bodies dripped a byte a second fill every worker the pool may have; a normal
// request comes through long before their deadline.
TEST(DemoServerUnderLoad, SlowBodiesStarveNoOne) {
  DemoServer server;  // bodies may take 10 s
  constexpr int kSlow = 700;
  std::vector<int> slow;
  auto lastDrip = Clock::now();
  auto drip = [&] {
    if (Clock::now() - lastDrip < std::chrono::seconds(1)) return;
    for (int fd : slow) send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    lastDrip = Clock::now();
  };
  for (int i = 0; i < kSlow; ++i) {
    int fd = connectTo(server.port());
    ASSERT_GE(fd, 0);
    sendAll(fd, kRegisterHead + "Content-Length: 1000\r\n\r\na");
    slow.push_back(fd);
    drip();
  }
  for (auto until = Clock::now() + std::chrono::seconds(1); Clock::now() < until;) {
    drip();  // until every slow one holds its worker
    std::this_thread::sleep_for(milliseconds(50));
  }
  rt::libs::CurlHttp http;
  Count normal;
  auto start = Clock::now();
  auto request = http.get(videosUrl(server), countInto(normal));
  while (Clock::now() - start < std::chrono::seconds(8) && normal.answers + normal.failures == 0) {
    drip();
    tonvika::test::pollUntil(
        http, [&] { return normal.answers + normal.failures > 0; }, 100);
  }
  auto took = Clock::now() - start;
  for (int fd : slow) close(fd);
  EXPECT_EQ(normal.answers, 1);
  EXPECT_LT(took, std::chrono::seconds(3)) << "a normal request waited behind the slow bodies";
}

// A crowd connecting at once finds room in the listen queue: no handshake waits for the
// kernel's one-second retry of a dropped SYN, and every client is answered.
TEST(DemoServerUnderLoad, TwoThousandClientsAtOnceAreAllTakenIn) {
  DemoServer server;
  constexpr int kClients = 2000;
  const std::string request =
      "GET /mobile/listas/queries/request_update.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Connection: close\r\n\r\n";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<pollfd> clients;
  auto start = Clock::now();
  for (int i = 0; i < kClients; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    clients.push_back({fd, POLLOUT, 0});
  }
  // Each sends its request once connected, then reads its answer to the end.
  std::vector<std::string> answers(kClients);
  int connected = 0, finished = 0, connectedInTime = -1;
  while (finished < kClients && Clock::now() - start < std::chrono::seconds(60)) {
    if (connectedInTime < 0 && Clock::now() - start > milliseconds(700))
      connectedInTime = connected;
    server.requests();  // the server's log would fill its pipe and hold the server
    if (poll(clients.data(), clients.size(), 50) <= 0) continue;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      pollfd& c = clients[i];
      if (c.fd < 0 || c.revents == 0) continue;
      if (c.events == POLLOUT) {
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
          close(c.fd);
          c.fd = -1;
          ++finished;
          continue;
        }
        ++connected;
        sendAll(c.fd, request);
        c.events = POLLIN;
        continue;
      }
      char buffer[4096];
      ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        answers[i].append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      close(c.fd);
      c.fd = -1;
      ++finished;
    }
  }
  if (connectedInTime < 0) connectedInTime = connected;
  for (const pollfd& c : clients)
    if (c.fd >= 0) close(c.fd);
  EXPECT_EQ(connectedInTime, kClients) << "handshakes waited for a retry";
  int answered = 0;
  for (const std::string& answer : answers)
    answered += statusOf(answer) == 200 && answer.find("Sver=") != std::string::npos;
  EXPECT_EQ(answered, kClients);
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
