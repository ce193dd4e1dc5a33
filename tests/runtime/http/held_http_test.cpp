// runtime/http/held_http: requests wait for release(), then reach the real Http in the order
// they were issued; cancelled ones never do, and nothing is made before release().
#include "runtime/http/held_http.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/headless/fake_http.h"

namespace rt {
namespace {

using headless::FakeHttp;

class Held : public testing::Test {
 public:
  // The factory hands over ownership of the fake and leaves a plain pointer to it in real, so a
  // test can look inside. That pointer is good for as long as http lives.
  HeldHttp http{[this] {
    auto fake = std::make_unique<FakeHttp>();
    real = fake.get();
    return fake;
  }};
  // Set after http has been constructed. It stays null until release() runs the factory, which is
  // how the tests see that nothing was made early.
  FakeHttp* real = nullptr;

  // Reads through real, so it may be called only after release().
  std::vector<std::string> issued() const {
    std::vector<std::string> out;
    for (const auto& r : real->requests()) out.push_back(r.method + " " + r.url);
    return out;
  }
};

TEST_F(Held, RequestsWaitAndGoOutInTheirOrderOnRelease) {
  std::vector<std::string> answers;
  HttpCallbacks whole;
  whole.onComplete = [&](const HttpResponse& r) { answers.push_back(r.body); };
  StreamCallbacks pieces;
  pieces.onComplete = [&] { answers.push_back("stream done"); };
  HttpRequest a = http.get("http://s/versao", whole);
  HttpRequest b = http.post("http://s/form", {{"email", "a@b.com"}}, whole);
  HttpRequest c = http.stream("http://s/audio.mp3", pieces);
  // Polling before the release has nothing to deliver and must not create the real Http either.
  http.poll();
  EXPECT_EQ(real, nullptr);
  EXPECT_TRUE(a.pending() && b.pending() && c.pending());

  http.release();
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(issued(), (std::vector<std::string>{"GET http://s/versao", "POST http://s/form",
                                                "STREAM http://s/audio.mp3"}));
  EXPECT_EQ(real->requests()[1].fields, (FormFields{{"email", "a@b.com"}}));
  EXPECT_TRUE(answers.empty());  // no callback inside release()

  // The fake is answered directly, but the callbacks run from the poll of the outer object. The
  // handles given out before the release follow their requests into the fake: a and c finish,
  // while b has no answer and stays pending.
  real->respondTo("versao", 200, "1.0");
  real->respondTo("audio", 200, "mp3");
  http.poll();
  EXPECT_EQ(answers, (std::vector<std::string>{"1.0", "stream done"}));
  EXPECT_FALSE(a.pending());
  EXPECT_TRUE(b.pending());
  EXPECT_FALSE(c.pending());
}

TEST_F(Held, ACancelledOrDroppedRequestNeverGoesOut) {
  int calls = 0;
  HttpCallbacks counted;
  counted.onComplete = [&](const HttpResponse&) { ++calls; };
  HttpRequest kept = http.get("http://s/kept", counted);
  HttpRequest cancelled = http.get("http://s/cancelled", counted);
  // Cancelled while still held, as is the next request when its handle goes out of scope. Neither
  // may be issued by the release.
  cancelled.cancel();
  { HttpRequest dropped = http.get("http://s/dropped", counted); }
  EXPECT_FALSE(cancelled.pending());

  http.release();
  EXPECT_EQ(issued(), std::vector<std::string>{"GET http://s/kept"});
  // This one has already gone out, so the cancel has to reach the real Http for the later answer
  // to be ignored.
  kept.cancel();
  real->respondTo("kept", 200, "x");
  http.poll();
  EXPECT_EQ(calls, 0);
}

TEST_F(Held, AfterReleaseRequestsGoStraightOut) {
  // Nothing is waiting here, yet the real Http is still made.
  http.release();
  FakeHttp* first = real;
  http.release();  // a second release makes nothing new
  EXPECT_EQ(real, first);
  HttpRequest r = http.get("http://s/lista", {});
  // The request is in the fake at once, without a poll.
  EXPECT_EQ(issued(), std::vector<std::string>{"GET http://s/lista"});
  EXPECT_TRUE(r.pending());
}

}  // namespace
}  // namespace rt
