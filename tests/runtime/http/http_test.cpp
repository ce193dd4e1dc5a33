// Form encoding and URL-encoded answers: what the server receives and what the app reads back.
#include <gtest/gtest.h>

#include "net/api.h"
#include "runtime/http/http.h"

namespace {

struct EncodeCase {
  std::string text;
  std::string encoded;
};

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

TEST(PercentEncode, PathKeepsSlashesOnly) {
  EXPECT_EQ(rt::percentEncodePath("fotos/capa 1.jpg"), "fotos/capa%201.jpg");
  EXPECT_EQ(rt::percentEncodePath("a?b#c.jpg"), "a%3Fb%23c.jpg");
  EXPECT_EQ(rt::percentEncodePath("ção.mp3"), "%C3%A7%C3%A3o.mp3");
}

TEST(FormEncode, JoinsEncodedPairsInOrder) {
  rt::FormFields fields = {{"mauticform[email]", "ana+1@exemplo.com"},
                           {"mauticform[submit]", "1"},
                           {"mauticform[return]", ""}};
  EXPECT_EQ(rt::formEncode(fields),
            "mauticform%5Bemail%5D=ana%2B1%40exemplo.com&mauticform%5Bsubmit%5D=1&"
            "mauticform%5Breturn%5D=");
  EXPECT_EQ(rt::formEncode({}), "");
}

TEST(FormDecode, ReadsWhatFormEncodeWrites) {
  rt::FormFields fields = {{"nome", "Ação & Cia"}, {"x=y", "a&b=c"}, {"vazio", ""}, {"+", " "}};
  EXPECT_EQ(rt::formDecode(rt::formEncode(fields)), fields);
}

TEST(FormDecode, ToleratesLooseInput) {
  struct Case {
    std::string body;
    rt::FormFields fields;
  };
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

TEST(DecodeVariables, VersionAndRegisterAnswers) {
  auto version = tonvika::net::decodeVariables(
      "Sver=2.3.14&Surl=https%3A%2F%2Ftonvika.example%2Fbaixar%2Fandroid");
  EXPECT_EQ(version["Sver"], "2.3.14");
  EXPECT_EQ(version["Surl"], "https://tonvika.example/baixar/android");

  EXPECT_EQ(tonvika::net::decodeVariables("retorno=Success")["retorno"], "Success");
  // No trimming: a version with a blank after it is another version.
  EXPECT_EQ(tonvika::net::decodeVariables("Sver=2.3.14+")["Sver"], "2.3.14 ");
  EXPECT_EQ(tonvika::net::decodeVariables("Sver=1&Sver=2")["Sver"], "2");
  EXPECT_EQ(tonvika::net::decodeVariables("<html>erro</html>").count("Sver"), 0u);
}

}  // namespace
