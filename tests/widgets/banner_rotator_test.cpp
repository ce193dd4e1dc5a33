// widgets/banner_rotator: the piano's banner banner_mc.
// The list, the first picture, a change every 20 seconds, the link handed to the browser, and
// what failures leave on the screen.
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/piano_fixture.h"

namespace tonvika::testing {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TONVIKA_TEST_FIXTURES) + "/widgets/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

nlohmann::json record(int n, const std::string& link) {
  return {{"nome_img", "banner_" + std::to_string(n) + ".png"},
          {"chamada", "Chamada " + std::to_string(n)},
          {"titulo", "T\u00EDtulo " + std::to_string(n)},
          {"descricao", "Descri\u00E7\u00E3o " + std::to_string(n)},
          {"link", link}};
}

class Banner : public PianoFixture {
 protected:
  void answerList(const std::vector<nlohmann::json>& records) {
    ASSERT_TRUE(
        harness.http().respondTo("request_list_banners.php", 200, nlohmann::json(records).dump()));
    harness.advance(0);
  }
  // Answers the waiting fetch of banner_<n>.png with a picture.
  void answerPicture(int n) {
    ASSERT_TRUE(harness.http().respondTo("banner_" + std::to_string(n) + ".png", 200,
                                         fixture("banner.png")));
    harness.advance(0);
  }
  bool pictureAsked(int n) {
    return harness.http().findPending("banner_" + std::to_string(n) + ".png");
  }
  int pendingPictures() {
    int n = 0;
    for (const auto* r : harness.http().pending())
      n += r->url.find("/banners/imagens/") != std::string::npos;
    return n;
  }
  std::string title() { return text("piano_mc/banner_titulo"); }
  // The pictures the banner shows: each new one goes on top.
  std::vector<rt::Bitmap*> pictures() {
    std::vector<rt::Bitmap*> found;
    for (const auto& child : clip("piano_mc/banner_mc").children()) {
      if (auto* bitmap = dynamic_cast<rt::Bitmap*>(child.get()); bitmap && bitmap->picture())
        found.push_back(bitmap);
    }
    return found;
  }
  const std::vector<std::string>& opened() { return harness.device().openedUrls(); }

  const std::string artworkTitle = "Aulas de canto no seu bolso";
};

TEST_F(Banner, ThreeBannersChangeEveryTwentySeconds) {
  enterPiano();
  answerList({record(0, "https://a.example/0"), record(1, "https://a.example/1"),
              record(2, "http://a.example/2")});
  EXPECT_EQ(title(), artworkTitle);  // until its picture has arrived
  answerPicture(0);
  EXPECT_EQ(title(), "T\u00EDtulo 0");
  EXPECT_EQ(text("piano_mc/banner_chamada"), "Chamada 0");
  EXPECT_EQ(text("piano_mc/banner_descricao"), "Descri\u00E7\u00E3o 0");
  ASSERT_EQ(pictures().size(), 1u);
  rt::Bitmap& banner = *pictures()[0];
  EXPECT_TRUE(banner.smoothing());
  EXPECT_EQ(clip("piano_mc/banner_mc").children().back().get(), &banner);  // above the texts
  std::weak_ptr<rt::DisplayObject> first = banner.weak_from_this();

  for (int n : {1, 2, 0}) {
    SCOPED_TRACE(n);
    harness.advance(19999);
    EXPECT_FALSE(pictureAsked(n));
    harness.advance(1);
    answerPicture(n);
    EXPECT_EQ(title(), "T\u00EDtulo " + std::to_string(n));
    EXPECT_EQ(pictures().size(), 1u);  // the covered picture is gone
  }
  EXPECT_TRUE(first.expired());
  harness.tap("piano_mc/bt_banner");
  EXPECT_EQ(opened(), std::vector<std::string>{"https://a.example/0"});
}

TEST_F(Banner, ATouchOpensTheLinkOfTheBannerShown) {
  enterPiano();
  answerList({record(0, "https://a.example/0"), record(1, "http://a.example/1")});
  answerPicture(0);
  harness.advance(20000);
  answerPicture(1);
  harness.tap("piano_mc/banner_mc");  // the picture lets the touch through to bt_banner
  EXPECT_EQ(opened(), std::vector<std::string>{"http://a.example/1"});
}

TEST_F(Banner, OneBannerIsShownAgainAtEveryTick) {
  enterPiano();
  answerList({record(0, "https://a.example/0")});
  answerPicture(0);
  for (int tick = 0; tick < 3; ++tick) {
    harness.advance(20000);
    EXPECT_TRUE(pictureAsked(0));
    answerPicture(0);
    EXPECT_EQ(title(), "T\u00EDtulo 0");
    EXPECT_EQ(pictures().size(), 1u);
  }
}

TEST_F(Banner, AnEmptyListKeepsTheArtworkAndOpensNothing) {
  enterPiano();
  answerList({});
  harness.advance(60000);
  EXPECT_EQ(pendingPictures(), 0);
  EXPECT_EQ(title(), artworkTitle);
  EXPECT_TRUE(pictures().empty());
  harness.tap("piano_mc/bt_banner");
  EXPECT_TRUE(opened().empty());
}

TEST_F(Banner, AFailedOrBrokenListKeepsTheArtwork) {
  for (bool broken : {false, true}) {
    enterPiano();
    if (broken) {
      ASSERT_TRUE(
          harness.http().respondTo("request_list_banners.php", 200, "<html>maintenance</html>"));
    } else {
      ASSERT_TRUE(harness.http().failTo("request_list_banners.php"));
    }
    harness.advance(60000);
    EXPECT_EQ(pendingPictures(), 0) << broken;
    EXPECT_EQ(title(), artworkTitle) << broken;
  }
}

// A long list is read over several turns, its first banner asked for once it is read; a long
// one broken at its end is no list.
TEST_F(Banner, ALongListIsReadOverSeveralTurnsAndABrokenOneKeepsTheArtwork) {
  std::string body = R"([{"nome_img": "banner_1.png", "titulo": "Primeiro"})";
  for (int i = 0; i < 500000; ++i) body += ",{}";
  for (bool broken : {false, true}) {
    enterPiano();
    ASSERT_TRUE(
        harness.http().respondTo("request_list_banners.php", 200, body + (broken ? "," : "]")));
    harness.advance(0);
    EXPECT_FALSE(pictureAsked(1)) << broken;
    harness.advance(5000);
    EXPECT_EQ(pictureAsked(1), !broken) << broken;
    if (broken) {
      EXPECT_EQ(pendingPictures(), 0);
    }
    EXPECT_EQ(title(), artworkTitle) << broken;
  }
}

TEST_F(Banner, ATouchBeforeAnyPictureOpensNothing) {
  enterPiano();
  answerList({record(0, "https://a.example/0")});
  harness.tap("piano_mc/bt_banner");
  EXPECT_TRUE(opened().empty());
}

TEST_F(Banner, ASlowPictureShowsWithItsOwnTextsAndLink) {
  enterPiano();
  answerList({record(0, "https://a.example/0"), record(1, "https://a.example/1"),
              record(2, "https://a.example/2")});
  harness.advance(20000);  // a tick while the first picture is still on its way
  EXPECT_EQ(pendingPictures(), 1);
  answerPicture(0);
  EXPECT_EQ(title(), "T\u00EDtulo 0");
  EXPECT_EQ(text("piano_mc/banner_chamada"), "Chamada 0");
  EXPECT_EQ(text("piano_mc/banner_descricao"), "Descri\u00E7\u00E3o 0");
  harness.advance(20000);  // the timer keeps its beat: 40 s
  EXPECT_TRUE(pictureAsked(1));
  harness.advance(20000);  // 60 s, the second picture still on its way
  EXPECT_EQ(pendingPictures(), 1);
  harness.tap("piano_mc/bt_banner");
  EXPECT_EQ(opened(), std::vector<std::string>{"https://a.example/0"});  // what the picture shows
  answerPicture(1);
  EXPECT_EQ(title(), "T\u00EDtulo 1");
  harness.tap("piano_mc/bt_banner");
  EXPECT_EQ(opened().back(), "https://a.example/1");
  harness.advance(20000);
  EXPECT_TRUE(pictureAsked(2));
}

TEST_F(Banner, ARecordWhosePictureFailsIsSkippedForTheNext) {
  struct Failure {
    const char* what;
    std::function<void(rt::headless::FakeHttp&)> fail;  // on the fetch of banner_0.png
  };
  const Failure kFailures[] = {
      {"not found", [](auto& http) { http.respondTo("banner_0.png", 404, ""); }},
      {"dropped", [](auto& http) { http.failTo("banner_0.png"); }},
      {"not a picture", [](auto& http) { http.respondTo("banner_0.png", 200, "<html>"); }},
      {"no picture name", nullptr},
  };
  for (const Failure& f : kFailures) {
    SCOPED_TRACE(f.what);
    enterPiano();
    nlohmann::json first = record(0, "https://a.example/0");
    if (!f.fail) first["nome_img"] = "";
    answerList({first, record(1, "https://a.example/1"), record(2, "https://a.example/2")});
    if (f.fail) {
      f.fail(harness.http());
      harness.advance(0);
    }
    answerPicture(1);  // at once, not a tick later
    EXPECT_EQ(title(), "T\u00EDtulo 1");
    harness.advance(20000);
    answerPicture(2);
    EXPECT_EQ(title(), "T\u00EDtulo 2");
    harness.advance(20000);  // the next round tries the first record again
    EXPECT_EQ(pendingPictures(), 1);
    EXPECT_EQ(pictureAsked(0), f.fail != nullptr);
    leavePiano();
  }
}

// A round of failed pictures leaves the artwork; each tick goes round the records again, so a
// server that is back shows its banners on the 20-second beat.
TEST_F(Banner, AfterARoundOfFailedPicturesEachTickTriesAgain) {
  enterPiano();
  answerList({record(0, "https://a.example/0"), record(1, "https://a.example/1"),
              record(2, "https://a.example/2")});
  auto failRound = [this] {
    for (int n : {0, 1, 2}) {
      ASSERT_TRUE(harness.http().failTo("banner_" + std::to_string(n) + ".png")) << n;
      harness.advance(0);
    }
  };
  failRound();
  std::size_t asked = harness.http().requests().size();
  harness.advance(19000);
  EXPECT_EQ(harness.http().requests().size(), asked);  // no asking between the ticks
  EXPECT_EQ(title(), artworkTitle);
  EXPECT_TRUE(pictures().empty());
  harness.tap("piano_mc/bt_banner");
  EXPECT_TRUE(opened().empty());

  harness.advance(1000);  // the tick at 20 s
  EXPECT_TRUE(pictureAsked(0));
  failRound();
  EXPECT_EQ(pendingPictures(), 0);

  harness.advance(20000);  // the server is back at 40 s
  answerPicture(0);
  EXPECT_EQ(title(), "T\u00EDtulo 0");
  harness.advance(20000);
  answerPicture(1);
  EXPECT_EQ(title(), "T\u00EDtulo 1");
  harness.tap("piano_mc/bt_banner");
  EXPECT_EQ(opened(), std::vector<std::string>{"https://a.example/1"});
}

// The piano's banner box is 1080 x 270 (4:1); pictures of any size fill it.
TEST_F(Banner, PicturesOfAnySizeCoverTheBoxAndAreCutToIt) {
  struct Size {
    const char* file;
    double scale;
  };
  const rt::Rect box{0, 0, 1080, 270};
  for (const Size& size : {Size{"banner_2160x540.png", 0.5}, Size{"banner_540x135.png", 2},
                           Size{"banner_600x600.png", 1.8}}) {
    SCOPED_TRACE(size.file);
    enterPiano();
    answerList({record(0, "https://a.example/0")});
    ASSERT_TRUE(harness.http().respondTo("banner_0.png", 200, fixture(size.file)));
    harness.advance(0);
    ASSERT_EQ(pictures().size(), 1u);
    rt::Bitmap& picture = *pictures()[0];
    EXPECT_DOUBLE_EQ(picture.scaleX(), size.scale);
    EXPECT_DOUBLE_EQ(picture.scaleY(), size.scale);
    rt::Sprite& banner = clip("piano_mc/banner_mc");
    rt::Rect whole = picture.transformTo(&banner).apply(picture.contentBounds());
    EXPECT_NEAR(whole.x + whole.width / 2, box.width / 2, 1e-9);  // centred
    EXPECT_NEAR(whole.y + whole.height / 2, box.height / 2, 1e-9);
    rt::Rect shown = picture.boundsIn(&banner);  // cut to the box
    EXPECT_NEAR(shown.x, box.x, 1e-9);
    EXPECT_NEAR(shown.y, box.y, 1e-9);
    EXPECT_NEAR(shown.width, box.width, 1e-9);
    EXPECT_NEAR(shown.height, box.height, 1e-9);
  }
}

TEST_F(Banner, OnlyWebAddressesAreHandedToTheBrowser) {
  for (const char* link : {"", "javascript:alert(1)", "file:///etc/passwd", "intent://x"}) {
    enterPiano();
    answerList({record(0, link)});
    answerPicture(0);
    ASSERT_EQ(title(), "T\u00EDtulo 0");
    harness.tap("piano_mc/bt_banner");
    EXPECT_TRUE(opened().empty()) << link;
    EXPECT_TRUE(harness.device().refusedUrls().empty()) << link;
  }
}

// A picture name that climbs out of the pictures' folder is a picture that cannot be had.
TEST_F(Banner, APictureNameWithDotSegmentsIsPassedOver) {
  enterPiano();
  nlohmann::json hostile = record(0, "https://a.example/0");
  hostile["nome_img"] = "../../../../etc/passwd";
  answerList({hostile, record(1, "https://a.example/1")});
  answerPicture(1);
  EXPECT_EQ(title(), "T\u00EDtulo 1");
  harness.advance(20000);
  for (const auto& request : harness.http().requests()) {
    EXPECT_EQ(request.url.find("passwd"), std::string::npos) << request.url;
    EXPECT_EQ(request.url.find("/etc/"), std::string::npos) << request.url;
  }
}

TEST_F(Banner, AnOverlongLinkIsNotHandedToTheBrowser) {
  enterPiano();
  answerList({record(0, "https://a.example/" + std::string(2'000'000, 'a'))});
  answerPicture(0);
  ASSERT_EQ(title(), "T\u00EDtulo 0");
  harness.tap("piano_mc/bt_banner");
  EXPECT_TRUE(opened().empty());
}

TEST_F(Banner, TheSwitchToThePortraitFaceStopsTheTimer) {
  enterPiano();
  answerList({record(0, "https://a.example/0"), record(1, "https://a.example/1")});
  answerPicture(0);
  screen->stopBannerTimer();
  harness.advance(60000);
  EXPECT_EQ(pendingPictures(), 0);
  // A new piano screen asks again and starts at the first record.
  enterPiano();
  answerList({record(0, "https://a.example/0"), record(1, "https://a.example/1")});
  EXPECT_TRUE(pictureAsked(0));
}

}  // namespace
}  // namespace tonvika::testing
