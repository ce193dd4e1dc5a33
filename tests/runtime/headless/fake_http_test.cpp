#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "runtime/device/device.h"
#include "runtime/headless/fake_device.h"
#include "runtime/headless/fake_http.h"
#include "runtime/sdl/sdl_picture_decoder.h"
#include "runtime/display/stage.h"

namespace rt::headless {
namespace {

TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
  struct Case {
    const char* url;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"http://example.com", true},
      {"https://example.com/path?q=1#x", true},
      {"HTTPS://Example.com", true},
      {"http://user@host:8080/", true},
      {"http://[::1]:8787/", true},
      {"http://[]/", false},
      {"http://", false},
      {"https:///path", false},
      {"http://:80/", false},
      {"http://user@/x", false},
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"example.com", false},
      {"", false},
      {"http://exa mple.com", false},
      {"http://example.com/\n", false},
      {" http://example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isWebAddress(c.url), c.ok) << c.url;
}

TEST(FakeDeviceTest, HandsOnlyWebAddressesToTheBrowser) {
  FakeDevice device(1080, 1920, {2026, 12, 22});
  EXPECT_TRUE(device.openUrl("https://example.com/app"));
  EXPECT_FALSE(device.openUrl("intent://scan/#Intent;end"));
  EXPECT_EQ(device.openedUrls(), std::vector<std::string>{"https://example.com/app"});
  EXPECT_EQ(device.refusedUrls(), std::vector<std::string>{"intent://scan/#Intent;end"});
}

TEST(FakeDeviceTest, PushKeyboardAndDates) {
  FakeDevice device(720, 1280, {2015, 3, 7});
  device.fakePush().setSupported(false);
  EXPECT_FALSE(device.push().supported());
  device.push().start("app-id", "123", true);
  ASSERT_EQ(device.fakePush().starts().size(), 1u);
  EXPECT_EQ(device.fakePush().starts()[0].projectNumber, "123");
  device.setSoftKeyboard(true);
  EXPECT_TRUE(device.softKeyboardShown());
  EXPECT_EQ(device.formatDate(device.today(), "pt_BR", "dd/MM/yyyy"), "07/03/2015");
  // The same ICU formatter as the desktop's.
  EXPECT_EQ(device.formatDate({2026, 12, 22}, "pt-BR", "EEEE, d 'de' MMMM 'de' yyyy"),
            "terça-feira, 22 de dezembro de 2026");
  // And the same ICU case mapping.
  EXPECT_EQ(device.upperCase("Interpretação", "pt-BR"), "INTERPRETAÇÃO");
}

class FakeHttpTest : public ::testing::Test {
 protected:
  FakeHttp http;
  std::vector<std::string> log;
  HttpCallbacks logging(const std::string& tag) {
    return {[this, tag](const HttpResponse& r) { log.push_back(tag + " " + std::to_string(r.status) + " " + r.body); },
            [this, tag](const HttpFailure& f) { log.push_back(tag + " failed " + std::to_string(f.status)); }};
  }
};

TEST_F(FakeHttpTest, RecordsRequestsAndAnswersInAnyOrder) {
  HttpRequest a = http.get("http://s/a", logging("a"));
  HttpRequest b = http.post("http://s/b", {{"email", "x@y.z"}}, logging("b"));
  HttpRequest c = http.get("http://s/c", logging("c"));
  ASSERT_EQ(http.requests().size(), 3u);
  EXPECT_EQ(http.requests()[1].method, "POST");
  EXPECT_EQ(http.requests()[1].fields, (FormFields{{"email", "x@y.z"}}));
  EXPECT_TRUE(http.fail(http.requests()[2].id));
  EXPECT_TRUE(http.respondTo("/b", 200, "retorno=Success"));
  EXPECT_FALSE(http.respondTo("/b", 200, "again"));  // already answered
  EXPECT_TRUE(log.empty());                          // nothing before poll
  http.poll();
  EXPECT_EQ(log, (std::vector<std::string>{"c failed 0", "b 200 retorno=Success"}));
  EXPECT_TRUE(a.pending());  // held
  EXPECT_EQ(http.pending().size(), 1u);
  EXPECT_FALSE(b.pending());
}

TEST_F(FakeHttpTest, CancelledRequestsNeverCallBack) {
  HttpRequest a = http.get("http://s/a", logging("a"));
  { HttpRequest dropped = http.get("http://s/dropped", logging("dropped")); }
  http.respondTo("/a", 200, "late");
  a.cancel();
  http.poll();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(http.requests()[1].state, RecordedRequest::State::Cancelled);
  EXPECT_FALSE(http.respond(http.requests()[1].id, 200, "x"));
}

TEST_F(FakeHttpTest, StreamsArriveInPiecesWithProgress) {
  std::string received;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  bool complete = false;
  HttpRequest s = http.stream("http://s/audio.mp3",
                              {[&](std::string_view chunk) { received += chunk; },
                               [&](std::uint64_t loaded, std::uint64_t total) { progress.emplace_back(loaded, total); },
                               [&] { complete = true; }, {}});
  std::uint64_t id = http.requests()[0].id;
  const std::string body(40000, 'x');
  EXPECT_TRUE(http.sendChunk(id, body.substr(0, 1000), 40000));
  http.poll();
  EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1000, 40000}}));
  EXPECT_FALSE(complete);
  EXPECT_TRUE(http.respond(id, 200, body.substr(1000)));
  http.poll();
  EXPECT_EQ(received, body);
  EXPECT_TRUE(complete);
  EXPECT_EQ(progress.back(), (std::pair<std::uint64_t, std::uint64_t>{40000, 40000}));
  EXPECT_EQ(progress.size(), 1u + 3u);  // 39000 bytes in pieces of 16 KiB
}

TEST_F(FakeHttpTest, AStreamCancelledFromItsOwnProgressStops) {
  int chunks = 0;
  bool complete = false;
  HttpRequest s;
  s = http.stream("http://s/a.mp3", {[&](std::string_view) { ++chunks; }, [&](std::uint64_t, std::uint64_t) { s.cancel(); },
                                     [&] { complete = true; }, {}});
  http.respond(http.requests()[0].id, 200, std::string(50000, 'x'));
  http.poll();
  EXPECT_EQ(chunks, 1);
  EXPECT_FALSE(complete);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PictureDecoder, DecodesToStraightArgbAndRefusesNonPictures) {
  sdl::SdlPictureDecoder decoder;
  const std::string fixtures = TONVIKA_TEST_FIXTURES "/runtime/";
  PicturePtr png = decoder.decode(readFile(fixtures + "two_pixels.png"));
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->width, 2);
  EXPECT_EQ(png->height, 1);
  EXPECT_EQ(png->pixels[0], 0xFFFF0000u);
  EXPECT_EQ(png->pixels[1] & 0x00FFFFFFu, 0x0000FFu);  // not darkened by its alpha
  EXPECT_NEAR(double(png->pixels[1] >> 24), 128, 1);
  PicturePtr jpg = decoder.decode(readFile(fixtures + "green.jpg"));
  ASSERT_NE(jpg, nullptr);
  EXPECT_EQ(jpg->width, 2);
  EXPECT_EQ(jpg->pixels[3] >> 24, 0xFFu);
  EXPECT_EQ(decoder.decode("<html>Not Found</html>"), nullptr);
  EXPECT_EQ(decoder.decode(""), nullptr);
  EXPECT_EQ(decoder.decode(readFile(fixtures + "two_pixels.png").substr(0, 40)), nullptr);
}

}  // namespace
}  // namespace rt::headless
