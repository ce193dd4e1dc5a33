// runtime/http/http: form encoding, and pictures fetched and decoded.
// What the server receives and what the app reads back; pictures fetched from the demo server
// and decoded by the desktop's decoder.
#include "runtime/http/http.h"

#include <gtest/gtest.h>

#include "runtime/sdl/sdl_picture_decoder.h"

#include "net/api.h"

#include "tests/support/demo_server.h"
#include "tests/support/polling.h"

namespace {

using tonvika::test::DemoServer;

// A text and the exact form it must take.
struct EncodeCase {
  std::string text;
  std::string encoded;
};

// The encoding works on UTF-8 bytes, so ç becomes the two escapes %C3%A7. A space becomes %20 and
// a real plus %2B, which keeps the two apart when a form is read back.
TEST(PercentEncode, KeepsOnlyUnreservedCharacters) {
  const EncodeCase cases[] = {
      {"abc123", "abc123"},
      {"Pack Iniciante", "Pack%20Iniciante"},
      {"Ação & Cia", "A%C3%A7%C3%A3o%20%26%20Cia"},
      {"a=b&c=d", "a%3Db%26c%3Dd"},
      {"100%", "100%25"},
      {"um+dois", "um%2Bdois"},
      {"#?/", "%23%3F%2F"},
      {"-._~", "-._~"},
      {"linha\r\nnova", "linha%0D%0Anova"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::percentEncode(c.text), c.encoded) << c.text;
}

// A slash separates the parts of a path and has to stay, but a ? or # in a file name would begin
// the query or the fragment and cut the path short.
TEST(PercentEncode, PathKeepsSlashesOnly) {
  EXPECT_EQ(rt::percentEncodePath("fotos/capa 1.jpg"), "fotos/capa%201.jpg");
  EXPECT_EQ(rt::percentEncodePath("a?b#c.jpg"), "a%3Fb%23c.jpg");
  EXPECT_EQ(rt::percentEncodePath("ção.mp3"), "%C3%A7%C3%A3o.mp3");
}

// Names are encoded like values, brackets included, and an empty value still keeps its equals
// sign. No fields at all give an empty string, with no stray separator.
TEST(FormEncode, JoinsEncodedPairsInOrder) {
  rt::FormFields fields = {{"mauticform[email]", "ana+1@exemplo.com"},
                           {"mauticform[submit]", "1"},
                           {"mauticform[return]", ""}};
  EXPECT_EQ(rt::formEncode(fields),
            "mauticform%5Bemail%5D=ana%2B1%40exemplo.com&mauticform%5Bsubmit%5D=1&"
            "mauticform%5Breturn%5D=");
  EXPECT_EQ(rt::formEncode({}), "");
}

// The fields use the separators themselves, & and =, inside names and values. The last pair has a
// plus as its name and a space as its value, which must not turn into each other.
TEST(FormDecode, ReadsWhatFormEncodeWrites) {
  rt::FormFields fields = {{"nome", "Ação & Cia"}, {"x=y", "a&b=c"}, {"vazio", ""}, {"+", " "}};
  EXPECT_EQ(rt::formDecode(rt::formEncode(fields)), fields);
}

TEST(FormDecode, ToleratesLooseInput) {
  struct Case {
    std::string body;
    rt::FormFields fields;
  };
  // Here a plus reads as a space, the first equals sign alone divides name from value, and a name
  // without one gets an empty value. The empty piece between two ampersands is skipped.
  const Case cases[] = {
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"a=um+dois", {{"a", "um dois"}}},
      {"a=%41%zz%4", {{"a", "A%zz%4"}}},  // a broken escape stands for itself
      {"a&&b=", {{"a", ""}, {"b", ""}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::formDecode(c.body), c.fields) << c.body;
}

// Outcomes are counted, not flagged, so a callback that ran twice, or both callbacks for one load,
// would show.
struct PictureOutcome {
  int pictures = 0;
  int failures = 0;
  rt::PicturePtr picture;
  rt::HttpFailure failure;
  bool done() const { return pictures + failures > 0; }
};

// The callbacks write into o by reference, so it has to outlive the request. The caller must keep
// the returned handle, because dropping it cancels the load.
rt::HttpRequest load(rt::Http& http, const rt::PictureDecoder& decoder, const std::string& url,
                     PictureOutcome& o) {
  return rt::loadPicture(
      http, decoder, url,
      [&o](rt::PicturePtr p) {
        ++o.pictures;
        o.picture = std::move(p);
      },
      [&o](const rt::HttpFailure& f) {
        ++o.failures;
        o.failure = f;
      });
}

TEST(LoadPicture, DecodesThumbnailsAndBannersAndRefusesOtherBytes) {
  DemoServer server;
  rt::libs::CurlHttp http;
  rt::sdl::SdlPictureDecoder decoder;
  tonvika::AppState s;
  tonvika::net::setServerBases(s, server.base());
  PictureOutcome jpeg, png, mp3, missing;
  // The four handles stay in scope until settle() has returned, so none of the loads is cancelled
  // on the way.
  auto a = load(http, decoder, tonvika::net::videoThumbnailUrl(s, "aquecimento.jpg"), jpeg);
  auto b = load(http, decoder, tonvika::net::bannerPictureUrl(s, "banner_canal.png"), png);
  auto c = load(http, decoder, tonvika::net::videoAudioUrl(s, "aquecimento_escala_a.mp3"), mp3);
  auto d = load(http, decoder, tonvika::net::packThumbnailUrl(s, "nenhum.jpg"), missing);
  tonvika::test::settle(http);

  ASSERT_EQ(jpeg.pictures, 1);
  EXPECT_EQ(jpeg.failures, 0);
  EXPECT_EQ(jpeg.picture->width, 384);
  EXPECT_EQ(jpeg.picture->height, 216);
  ASSERT_EQ(png.pictures, 1);
  EXPECT_EQ(png.picture->width, 1080);
  EXPECT_EQ(png.picture->height, 270);

  EXPECT_EQ(mp3.pictures, 0);
  EXPECT_EQ(mp3.failures, 1) << "bytes that are no picture";
  // The server delivered the file, so the failure carries its status 200: here it was the decoding
  // that failed. The missing file below fails with the server's own 404.
  EXPECT_EQ(mp3.failure.status, 200);
  EXPECT_EQ(missing.pictures, 0);
  EXPECT_EQ(missing.failures, 1);
  EXPECT_EQ(missing.failure.status, 404);
}

TEST(LoadPicture, CancelledLoadNeverCallsBack) {
  DemoServer server({"--hold", "imagens/"});
  rt::libs::CurlHttp http;
  rt::sdl::SdlPictureDecoder decoder;
  tonvika::AppState s;
  tonvika::net::setServerBases(s, server.base());
  PictureOutcome cancelled;
  {
    // One poll sets the load going, and the end of the block destroys the handle while the picture
    // is still being held back.
    auto gone =
        load(http, decoder, tonvika::net::videoThumbnailUrl(s, "aquecimento.jpg"), cancelled);
    http.poll();
  }
  bool released = false;
  rt::HttpCallbacks release;
  release.onComplete = [&](const rt::HttpResponse&) { released = true; };
  auto r = http.get(server.base() + "control/release", release);
  // Waits until the server has confirmed the release, then lets the transfers settle. Checked any
  // sooner, the missing callback could just mean that the picture had not arrived yet.
  ASSERT_TRUE(tonvika::test::pollUntil(http, [&] { return released; }));
  tonvika::test::settle(http);
  EXPECT_FALSE(cancelled.done());
}

}  // namespace
