// Posts against a service that reads them and hangs up without answering: the desktop client
// sends each post once, however the connections before it were kept.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/runtime/libs/loopback.h"
#include "tests/support/polling.h"
#include "runtime/libs/curl_http.h"

namespace {

using tonvika::test::pollUntil;
using tonvika::test::settle;

// A loopback HTTP/1.1 service on one thread: a GET gets "ok" on a kept-alive connection; a
// post is read whole, counted, and its connection closed without a byte of answer.
class SilentPostService {
 public:
  SilentPostService() {
    sockaddr_in address{};
    listener_ = tonvika::test::listenOnLoopback(8, address);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~SilentPostService() {
    stop_ = true;
    thread_.join();
    for (auto& [fd, pending] : connections_) close(fd);
    close(listener_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int posts() const { return posts_; }

 private:
  void serve() {
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (const auto& [fd, pending] : connections_) fds.push_back({fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) accept();
      for (std::size_t i = 1; i < fds.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLHUP)) readFrom(fds[i].fd);
    }
  }

  void accept() {
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd >= 0) connections_[fd];
  }

  void readFrom(int fd) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return hangUp(fd);
    std::string& pending = connections_[fd];
    pending.append(buffer, static_cast<std::size_t>(n));
    while (answerOne(fd, pending)) {
    }
  }

  // Handles the first whole request in `pending`; false when none is complete yet, or when
  // the connection has been closed.
  bool answerOne(int fd, std::string& pending) {
    std::size_t headEnd = pending.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    std::size_t bodyLength = 0;
    std::size_t at = pending.find("Content-Length: ");
    if (at != std::string::npos && at < headEnd) bodyLength = std::stoul(pending.substr(at + 16));
    std::size_t end = headEnd + 4 + bodyLength;
    if (pending.size() < end) return false;
    bool post = pending.compare(0, 5, "POST ") == 0;
    pending.erase(0, end);
    if (post) {
      ++posts_;
      hangUp(fd);
      return false;
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
    return write(fd, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
  }

  void hangUp(int fd) {
    close(fd);
    connections_.erase(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::map<int, std::string> connections_;  // what each connection has sent and is not handled yet
  std::atomic<int> posts_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Counts {
  int completes = 0;
  int failures = 0;
};

rt::HttpCallbacks countInto(Counts& c) {
  rt::HttpCallbacks callbacks;
  callbacks.onComplete = [&c](const rt::HttpResponse&) { ++c.completes; };
  callbacks.onFailure = [&c](const rt::HttpFailure&) { ++c.failures; };
  return callbacks;
}

struct PostCase {
  std::string name;
  int getsBefore;  // requests that leave a kept-alive connection to the service behind
};

class PostOnce : public testing::TestWithParam<PostCase> {};

TEST_P(PostOnce, AServiceThatHangsUpGetsThePostOnceAndTheSenderAFailure) {
  SilentPostService service;
  rt::libs::CurlHttp http;
  for (int i = 0; i < GetParam().getsBefore; ++i) {
    Counts get;
    auto request = http.get(service.url("/mobile/listas/queries/request_update.php"), countInto(get));
    ASSERT_TRUE(pollUntil(http, [&] { return get.completes + get.failures > 0; }));
    ASSERT_EQ(get.completes, 1);
  }
  Counts post;
  auto request = http.post(service.url("/form/submit?formId=2"), {{"mauticform[email]", "ana@exemplo.com"}},
                           countInto(post));
  settle(http);
  EXPECT_EQ(service.posts(), 1);
  EXPECT_EQ(post.failures, 1);
  EXPECT_EQ(post.completes, 0);
}

INSTANTIATE_TEST_SUITE_P(Connections, PostOnce,
                         testing::Values(PostCase{"OnAFreshClient", 0}, PostCase{"AfterAKeptAliveGet", 1},
                                         PostCase{"AfterSeveralGets", 3}),
                         [](const testing::TestParamInfo<PostCase>& info) { return info.param.name; });

}  // namespace
