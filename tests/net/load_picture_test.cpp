// Pictures fetched from the demo server and decoded by the desktop's decoder.
#include <gtest/gtest.h>

#include "tests/support/demo_server.h"
#include "net/api.h"
#include "tests/support/polling.h"
#include "runtime/sdl/sdl_picture_decoder.h"

namespace {

using tonvika::test::DemoServer;

// Counts the calls rather than keeping flags, so a callback that runs twice, or a success followed
// by a failure, shows up in the numbers.
struct PictureOutcome {
  int pictures = 0;
  int failures = 0;
  rt::PicturePtr picture;
  rt::HttpFailure failure;
  // True from the first callback of either kind; after a cancelled load it has to stay false.
  bool done() const { return pictures + failures > 0; }
};

// Both callbacks write into `o` by reference, so `o` must outlive the request. The caller keeps
// the returned handle for as long as it wants an answer.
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
  auto a = load(http, decoder, tonvika::net::videoThumbnailUrl(s, "aquecimento.jpg"), jpeg);
  auto b = load(http, decoder, tonvika::net::bannerPictureUrl(s, "banner_canal.png"), png);
  auto c = load(http, decoder, tonvika::net::videoAudioUrl(s, "aquecimento_escala_a.mp3"), mp3);
  auto d = load(http, decoder, tonvika::net::packThumbnailUrl(s, "nenhum.jpg"), missing);
  tonvika::test::settle(http);

  // An assertion, not an expectation: `picture` is dereferenced next and is still null if the
  // success callback never ran.
  ASSERT_EQ(jpeg.pictures, 1);
  EXPECT_EQ(jpeg.failures, 0);
  EXPECT_EQ(jpeg.picture->width, 384);
  EXPECT_EQ(jpeg.picture->height, 216);
  ASSERT_EQ(png.pictures, 1);
  EXPECT_EQ(png.picture->width, 1080);
  EXPECT_EQ(png.picture->height, 270);

  // The transfer itself succeeds, so the failure reported for undecodable bytes still carries
  // status 200. The missing file below differs by its 404.
  EXPECT_EQ(mp3.pictures, 0);
  EXPECT_EQ(mp3.failures, 1) << "bytes that are no picture";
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
    // The handle lives only to the end of this block. One poll gives the transfer a turn before
    // the handle is destroyed, which is what cancels the load.
    auto gone = load(http, decoder, tonvika::net::videoThumbnailUrl(s, "aquecimento.jpg"), cancelled);
    http.poll();
  }
  bool released = false;
  rt::HttpCallbacks release;
  release.onComplete = [&](const rt::HttpResponse&) { released = true; };
  auto r = http.get(server.base() + "control/release", release);
  ASSERT_TRUE(tonvika::test::pollUntil(http, [&] { return released; }));
  // Gives a late answer to the cancelled load its chance to arrive; without this the check below
  // could pass too early.
  tonvika::test::settle(http);
  EXPECT_FALSE(cancelled.done());
}

}  // namespace
