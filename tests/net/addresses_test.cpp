// Every content-server address, built from path_server and the records' fields.
#include <gtest/gtest.h>

#include "net/api.h"
#include "tonvika_settings.h"
#include "tests/support/test_names.h"

namespace {

using namespace tonvika;
using namespace tonvika::net;

// Every base is derived from the one server string, so a test can choose a short host and spell
// out whole addresses as its expected values. The callers pass the string with its final slash,
// and the expected bases continue with "mobile/" right behind it.
AppState stateFor(const std::string& server) {
  AppState s;
  setServerBases(s, server);
  return s;
}

TEST(ServerBases, FollowPathServer) {
  // This server lies in a folder of its own, "app/". A base built from the host alone would lose
  // that folder and fail here.
  AppState s = stateFor("http://servidor.example/app/");
  EXPECT_EQ(s.path_requests, "http://servidor.example/app/mobile/listas/queries/");
  EXPECT_EQ(s.path_images, "http://servidor.example/app/mobile/listas/");
  EXPECT_EQ(s.path_images_banner, "http://servidor.example/app/mobile/banners/imagens/");
  EXPECT_EQ(s.path_videoAudios, "http://servidor.example/app/mobile/listas/videos/audios/");
  EXPECT_EQ(s.path_exerciciosExe, "http://servidor.example/app/mobile/listas/exerciciosExe/");
}

TEST(ServerBases, BuildSettingsPointAtTheDemoServer) {
  // These settings are C strings, so the comparison must be by characters; EXPECT_EQ would compare
  // the pointers.
  EXPECT_STREQ(settings::path_server, "http://127.0.0.1:8787/");
  EXPECT_STREQ(settings::path_mailRegister, "http://127.0.0.1:8787/mobile/phpMailRegister.php");
  EXPECT_STREQ(settings::path_leadForm, "http://127.0.0.1:8787/form/submit?formId=2");
}

TEST(Addresses, EveryRequestAndFile) {
  AppState s = stateFor("http://h/");
  const std::string q = "http://h/mobile/listas/queries/";
  // Each row pairs a built address with its literal. Values are escaped byte by byte in UTF-8: "ç"
  // is two bytes and becomes "%C3%A7". The "&" in "x&pack=y" becomes "%26" and its "=" becomes
  // "%3D", so the name stays one value and cannot add a second parameter. File names are escaped
  // as well, a blank giving "%20".
  const std::pair<std::string, std::string> cases[] = {
      {versionRequestUrl(s), q + "request_update.php?so=android"},
      {bannerListUrl(s), q + "request_list_banners.php"},
      {videoListUrl(s), q + "request_list_videos.php"},
      {videoAudioListUrl(s, "abc123"), q + "request_list_videos_audios.php?id_video=abc123"},
      {testimonialListUrl(s), q + "request_list_depoimentos.php"},
      {packListUrl(s), q + "request_list_exercicios_packs.php?exercicios=packs&moeda=real"},
      {moduleListUrl(s, "Pack Iniciante"),
       q + "request_list_exercicios_packs.php?exercicios=modulos&pack=Pack%20Iniciante"},
      {exerciseListUrl(s, "Ação & Cia"),
       q + "request_list_exercicios_packs.php?exercicios=exercicios&modulo=A%C3%A7%C3%A3o%20%26%20Cia"},
      {exerciseListUrl(s, "x&pack=y"),
       q + "request_list_exercicios_packs.php?exercicios=exercicios&modulo=x%26pack%3Dy"},
      {videoThumbnailUrl(s, "a.jpg"), "http://h/mobile/listas/videos/imagens/a.jpg"},
      {testimonialThumbnailUrl(s, "b.jpg"), "http://h/mobile/listas/depoimentos/imagens/b.jpg"},
      {packThumbnailUrl(s, "capa nova.jpg"), "http://h/mobile/listas/exercicios/imagens/capa%20nova.jpg"},
      {bannerPictureUrl(s, "c.png"), "http://h/mobile/banners/imagens/c.png"},
      {videoAudioUrl(s, "d.mp3"), "http://h/mobile/listas/videos/audios/d.mp3"},
      {exerciseAudioUrl(s, "e.mp3"), "http://h/mobile/listas/exerciciosExe/e.mp3"},
  };
  for (const auto& [built, expected] : cases) EXPECT_EQ(built, expected);
}

struct FileNameCase {
  const char* what;
  std::string fileName;
};

class DotSegmentName : public ::testing::TestWithParam<FileNameCase> {};

// Every appended file name: pictures and audios alike.
TEST_P(DotSegmentName, GivesNoAddress) {
  AppState s = stateFor("http://h/");
  const std::string& name = GetParam().fileName;
  // One bad name goes through all six functions that append a file name, since a check absent from
  // one of them would go unnoticed otherwise.
  for (const std::string& url : {videoThumbnailUrl(s, name), testimonialThumbnailUrl(s, name),
                                 packThumbnailUrl(s, name), bannerPictureUrl(s, name),
                                 videoAudioUrl(s, name), exerciseAudioUrl(s, name)}) {
    EXPECT_EQ(url, "");
  }
}

// The dot segments stand at the start, in the middle, at the end and alone, so looking at the
// beginning of the name is not enough to catch them.
INSTANTIATE_TEST_SUITE_P(Hostile, DotSegmentName,
                         ::testing::Values(FileNameCase{"UpToEtc", "../../../../etc/passwd"},
                                           FileNameCase{"Dot", "./a.jpg"},
                                           FileNameCase{"DotDot", ".."},
                                           FileNameCase{"InTheMiddle", "a/../b.jpg"},
                                           FileNameCase{"AtTheEnd", "a/.."}),
                         tonvika::testing::NamedByWhat());

TEST(Addresses, DotsInsideANameStay) {
  // A segment is refused when it is exactly "." or "..", not for containing dots. In the last name
  // the percent sign itself is escaped, "%2e" becoming "%252e", so decoding once gives back the
  // literal text and no dots.
  AppState s = stateFor("http://h/");
  EXPECT_EQ(bannerPictureUrl(s, "a..b.png"), "http://h/mobile/banners/imagens/a..b.png");
  EXPECT_EQ(bannerPictureUrl(s, ".oculto/x.png"), "http://h/mobile/banners/imagens/.oculto/x.png");
  EXPECT_EQ(bannerPictureUrl(s, "%2e%2e/x.png"), "http://h/mobile/banners/imagens/%252e%252e/x.png");
}

TEST(Addresses, CurrencyComesFromAppState) {
  AppState s = stateFor("http://h/");
  // Without this assignment the address would carry the default "real". The accented letter checks
  // that the currency is escaped like the other values.
  s.ref_moeda = "dólar";
  EXPECT_EQ(packListUrl(s),
            "http://h/mobile/listas/queries/request_list_exercicios_packs.php?exercicios=packs&moeda=d%C3%B3lar");
}

}  // namespace
