// Reading the list answers: every field as text, and the three kinds of answer.
#include <gtest/gtest.h>

#include "net/api.h"

namespace {

using namespace tonvika::net;

TEST(ReadList, ClassifiesTheAnswer) {
  struct Case {
    std::string body;
    ListStatus status;
    std::size_t records;
  };
  const Case cases[] = {
      {"[]", ListStatus::Records, 0},
      {"[{}, {}]", ListStatus::Records, 2},
      {"\xEF\xBB\xBF[{\"titulo\": \"x\"}]", ListStatus::Records, 1},  // a byte-order mark
      {"  [ {\"titulo\": \"x\"} ]\r\n", ListStatus::Records, 1},
      {"{\"titulo\": \"x\"}", ListStatus::NotArray, 0},
      {"\"texto\"", ListStatus::NotArray, 0},
      {"42", ListStatus::NotArray, 0},
      {"null", ListStatus::NotArray, 0},
      {"", ListStatus::NotJson, 0},
      {"<html>Servidor em manutenção</html>", ListStatus::NotJson, 0},
      {"[{\"titulo\": \"x\"},", ListStatus::NotJson, 0},  // cut short
      {"[{\"titulo\": \"x\"}] lixo", ListStatus::NotJson, 0},
  };
  for (const auto& c : cases) {
    auto answer = readVideoList(c.body);
    EXPECT_EQ(answer.status, c.status) << c.body;
    EXPECT_EQ(answer.records.size(), c.records) << c.body;
  }
}

TEST(ReadList, VideoFieldsAsText) {
  auto answer = readVideoList(R"([{
      "titulo": "Aquecimento", "descricao": "Antes de cantar", "data": "2026-12-21",
      "texto": "Linha 1\r\nLinha 2", "url": "abc123", "nome_img": "a.jpg", "extra": "ignorado"}])");
  ASSERT_EQ(answer.records.size(), 1u);
  const VideoRecord& v = answer.records[0];
  EXPECT_EQ(v.titulo, "Aquecimento");
  EXPECT_EQ(v.descricao, "Antes de cantar");
  EXPECT_EQ(v.data, "2026-12-21");
  EXPECT_EQ(v.texto, "Linha 1\r\nLinha 2");  // the page removes the carriage returns, not the record
  EXPECT_EQ(v.url, "abc123");
  EXPECT_EQ(v.nome_img, "a.jpg");
}

TEST(ReadList, MissingAndOddFields) {
  struct Case {
    std::string value;  // JSON text of the field "url"
    std::string text;
  };
  const Case cases[] = {
      {"\"abc\"", "abc"}, {"12345", "12345"},   {"-7", "-7"},    {"2.5", "2.5"},
      {"true", "true"},   {"null", ""},         {"[1, 2]", ""},  {"{\"a\": 1}", ""},
      {"\"\"", ""},       {"\"Ação & Cia\"", "Ação & Cia"},
  };
  for (const auto& c : cases) {
    auto answer = readVideoList("[{\"url\": " + c.value + "}]");
    ASSERT_EQ(answer.records.size(), 1u) << c.value;
    EXPECT_EQ(answer.records[0].url, c.text) << c.value;
    EXPECT_EQ(answer.records[0].titulo, "") << "a missing field reads as empty";
  }
}

TEST(ReadList, ElementThatIsNoObjectKeepsItsPlace) {
  auto answer = readModuleList(R"([{"modulo": "A"}, 7, "texto", null, {"modulo": "B"}])");
  ASSERT_EQ(answer.status, ListStatus::Records);
  ASSERT_EQ(answer.records.size(), 5u);
  EXPECT_EQ(answer.records[0].modulo, "A");
  EXPECT_EQ(answer.records[1].modulo, "");
  EXPECT_EQ(answer.records[3].modulo, "");
  EXPECT_EQ(answer.records[4].modulo, "B");
}

TEST(ReadList, EachRecordKind) {
  auto audios = readAudioList(R"([{"titulo": "T", "descricao": "D", "nome_arquivo": "a.mp3"}])");
  ASSERT_EQ(audios.records.size(), 1u);
  EXPECT_EQ(audios.records[0].titulo, "T");
  EXPECT_EQ(audios.records[0].descricao, "D");
  EXPECT_EQ(audios.records[0].nome_arquivo, "a.mp3");

  auto packs = readPackList(R"([{"pack": "Pack Iniciante", "descricao_modulos": "3", "nome_img": "p.jpg"}])");
  ASSERT_EQ(packs.records.size(), 1u);
  EXPECT_EQ(packs.records[0].pack, "Pack Iniciante");
  EXPECT_EQ(packs.records[0].descricao_modulos, "3");
  EXPECT_EQ(packs.records[0].nome_img, "p.jpg");

  auto modules = readModuleList(R"([{"modulo": "Respiração", "descricao": "D", "id_video": 99}])");
  ASSERT_EQ(modules.records.size(), 1u);
  EXPECT_EQ(modules.records[0].modulo, "Respiração");
  EXPECT_EQ(modules.records[0].descricao, "D");
  EXPECT_EQ(modules.records[0].id_video, "99");

  auto banners = readBannerList(
      R"([{"nome_img": "b.jpg", "chamada": "C", "titulo": "T", "descricao": "D", "link": ""}])");
  ASSERT_EQ(banners.records.size(), 1u);
  EXPECT_EQ(banners.records[0].nome_img, "b.jpg");
  EXPECT_EQ(banners.records[0].chamada, "C");
  EXPECT_EQ(banners.records[0].titulo, "T");
  EXPECT_EQ(banners.records[0].descricao, "D");
  EXPECT_EQ(banners.records[0].link, "");
}

}  // namespace
