// runtime/headless/fake_http: HTTP for tests.
// Requests recorded and answered in any order, cancels, and streams that arrive in pieces with
// their progress.
#include "runtime/headless/fake_http.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rt::headless {
namespace {

class FakeHttpTest : public ::testing::Test {
 protected:
  FakeHttp http;
  std::vector<std::string> log;
  // Answers and failures go into one log, so its order is the order in which they were delivered.
  // A failure without a status is logged as 0.
  HttpCallbacks logging(const std::string& tag) {
    return {[this, tag](const HttpResponse& r) {
              log.push_back(tag + " " + std::to_string(r.status) + " " + r.body);
            },
            [this, tag](const HttpFailure& f) {
              log.push_back(tag + " failed " + std::to_string(f.status));
            }};
  }
};

TEST_F(FakeHttpTest, RecordsRequestsAndAnswersInAnyOrder) {
  HttpRequest a = http.get("http://s/a", logging("a"));
  HttpRequest b = http.post("http://s/b", {{"email", "x@y.z"}}, logging("b"));
  HttpRequest c = http.get("http://s/c", logging("c"));
  ASSERT_EQ(http.requests().size(), 3u);
  EXPECT_EQ(http.requests()[1].method, "POST");
  EXPECT_EQ(http.requests()[1].fields, (FormFields{{"email", "x@y.z"}}));
  // Answered c first, then b, and the log follows that order, not the order of the requests.
  EXPECT_TRUE(http.fail(http.requests()[2].id));
  EXPECT_TRUE(http.respondTo("/b", 200, "retorno=Success"));
  EXPECT_FALSE(http.respondTo("/b", 200, "again"));  // already answered
  EXPECT_TRUE(log.empty());                          // nothing before poll
  http.poll();
  EXPECT_EQ(log, (std::vector<std::string>{"c failed 0", "b 200 retorno=Success"}));
  EXPECT_TRUE(a.pending());  // held
  // Only a is left without an answer. The handle of b stops being pending once its callback has
  // been delivered.
  EXPECT_EQ(http.pending().size(), 1u);
  EXPECT_FALSE(b.pending());
}

TEST_F(FakeHttpTest, CancelledRequestsNeverCallBack) {
  HttpRequest a = http.get("http://s/a", logging("a"));
  { HttpRequest dropped = http.get("http://s/dropped", logging("dropped")); }
  // The answer is already waiting when the request is cancelled, and the cancel must still win
  // because callbacks run in poll().
  http.respondTo("/a", 200, "late");
  a.cancel();
  http.poll();
  EXPECT_TRUE(log.empty());
  // The second request belonged to a handle that went out of scope at once. Destroying a handle
  // cancels its request, and a cancelled request refuses an answer.
  EXPECT_EQ(http.requests()[1].state, RecordedRequest::State::Cancelled);
  EXPECT_FALSE(http.respond(http.requests()[1].id, 200, "x"));
}

TEST_F(FakeHttpTest, StreamsArriveInPiecesWithProgress) {
  std::string received;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  bool complete = false;
  HttpRequest s = http.stream(
      "http://s/audio.mp3",
      {[&](std::string_view chunk) { received += chunk; },
       [&](std::uint64_t loaded, std::uint64_t total) { progress.emplace_back(loaded, total); },
       [&] { complete = true; },
       {}});
  std::uint64_t id = http.requests()[0].id;
  const std::string body(40000, 'x');
  // The last argument is the full size that the progress callback gets as its total. A chunk
  // leaves the stream open.
  EXPECT_TRUE(http.sendChunk(id, body.substr(0, 1000), 40000));
  http.poll();
  EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1000, 40000}}));
  EXPECT_FALSE(complete);
  // Sends the remaining 39000 bytes and ends the stream.
  EXPECT_TRUE(http.respond(id, 200, body.substr(1000)));
  http.poll();
  EXPECT_EQ(received, body);
  EXPECT_TRUE(complete);
  EXPECT_EQ(progress.back(), (std::pair<std::uint64_t, std::uint64_t>{40000, 40000}));
  // One progress call for the first chunk, then three for the rest: 16384 + 16384 + 6232 = 39000.
  EXPECT_EQ(progress.size(), 1u + 3u);  // 39000 bytes in pieces of 16 KiB
}

TEST_F(FakeHttpTest, AStreamCancelledFromItsOwnProgressStops) {
  int chunks = 0;
  bool complete = false;
  // Declared before the stream is made so that the progress callback can refer to it. No callback
  // runs until poll(), and by then it holds the real handle.
  HttpRequest s;
  s = http.stream("http://s/a.mp3", {[&](std::string_view) { ++chunks; },
                                     [&](std::uint64_t, std::uint64_t) { s.cancel(); },
                                     [&] { complete = true; },
                                     {}});
  http.respond(http.requests()[0].id, 200, std::string(50000, 'x'));
  http.poll();
  // 50000 bytes would come in four pieces. The data callback of a piece runs before its progress
  // callback, so one piece is counted before the cancel takes hold.
  EXPECT_EQ(chunks, 1);
  EXPECT_FALSE(complete);
}

}  // namespace
}  // namespace rt::headless
