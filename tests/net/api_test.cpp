// net/api: the content server's addresses, and its answers read back.
// Addresses built from path_server and the records' fields; URL-encoded variables, and the list
// answers with every field as text.
#include "net/api.h"

#include <gtest/gtest.h>

#include "tests/support/test_names.h"

#include "tonvika_settings.h"

namespace {

using namespace tonvika;
using namespace tonvika::net;

// Gives each test a state of its own with all bases set from one server string, so no test depends
// on the built-in settings or on what another test changed.
AppState stateFor(const std::string& server) {
  AppState s;
  setServerBases(s, server);
  return s;
}

TEST(ServerBases, FollowPathServer) {
  // The extra folder in the server string must survive in all five bases; a server with no path
  // could not show its loss.
  AppState s = stateFor("http://servidor.example/app/");
  EXPECT_EQ(s.path_requests, "http://servidor.example/app/mobile/listas/queries/");
  EXPECT_EQ(s.path_images, "http://servidor.example/app/mobile/listas/");
  EXPECT_EQ(s.path_images_banner, "http://servidor.example/app/mobile/banners/imagens/");
  EXPECT_EQ(s.path_videoAudios, "http://servidor.example/app/mobile/listas/videos/audios/");
  EXPECT_EQ(s.path_exerciciosExe, "http://servidor.example/app/mobile/listas/exerciciosExe/");
}

TEST(ServerBases, BuildSettingsPointAtTheDemoServer) {
  // EXPECT_STREQ compares the text of the C strings, where EXPECT_EQ would compare their addresses
  // in memory.
  EXPECT_STREQ(settings::path_server, "http://127.0.0.1:8787/");
  EXPECT_STREQ(settings::path_mailRegister, "http://127.0.0.1:8787/mobile/phpMailRegister.php");
  EXPECT_STREQ(settings::path_leadForm, "http://127.0.0.1:8787/form/submit?formId=2");
}

TEST(Addresses, EveryRequestAndFile) {
  AppState s = stateFor("http://h/");
  const std::string q = "http://h/mobile/listas/queries/";
  // The rows with odd names show why values are escaped before they are joined. "Ação & Cia" must
  // arrive as one module name, so its "&" becomes "%26", its blanks "%20" and each accented letter
  // two escaped bytes. A new address function needs a row here to be covered.
  const std::pair<std::string, std::string> cases[] = {
      {versionRequestUrl(s), q + "request_update.php?so=android"},
      {bannerListUrl(s), q + "request_list_banners.php"},
      {videoListUrl(s), q + "request_list_videos.php"},
      {videoAudioListUrl(s, "abc123"), q + "request_list_videos_audios.php?id_video=abc123"},
      {testimonialListUrl(s), q + "request_list_depoimentos.php"},
      {packListUrl(s), q + "request_list_exercicios_packs.php?exercicios=packs&moeda=real"},
      {moduleListUrl(s, "Pack Iniciante"),
       q + "request_list_exercicios_packs.php?exercicios=modulos&pack=Pack%20Iniciante"},
      {exerciseListUrl(s, "Ação & Cia"), q + "request_list_exercicios_packs.php?exercicios="
                                             "exercicios&modulo=A%C3%A7%C3%A3o%20%26%20Cia"},
      {exerciseListUrl(s, "x&pack=y"),
       q + "request_list_exercicios_packs.php?exercicios=exercicios&modulo=x%26pack%3Dy"},
      {videoThumbnailUrl(s, "a.jpg"), "http://h/mobile/listas/videos/imagens/a.jpg"},
      {testimonialThumbnailUrl(s, "b.jpg"), "http://h/mobile/listas/depoimentos/imagens/b.jpg"},
      {packThumbnailUrl(s, "capa nova.jpg"),
       "http://h/mobile/listas/exercicios/imagens/capa%20nova.jpg"},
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

class RefusedFileName : public ::testing::TestWithParam<FileNameCase> {};

// Every appended file name: pictures and audios alike. An empty one would name the folder.
TEST_P(RefusedFileName, GivesNoAddress) {
  AppState s = stateFor("http://h/");
  const std::string& name = GetParam().fileName;
  // An empty string is the sign of refusal, and callers have nothing else to test for. All six
  // functions that append a file name must agree on it.
  for (const std::string& url :
       {videoThumbnailUrl(s, name), testimonialThumbnailUrl(s, name), packThumbnailUrl(s, name),
        bannerPictureUrl(s, name), videoAudioUrl(s, name), exerciseAudioUrl(s, name)}) {
    EXPECT_EQ(url, "");
  }
}

// A name is refused for the segment itself, not for where it leads: "a/../b.jpg" would still end
// in the same folder, yet it gives no address.
INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedFileName,
    ::testing::Values(FileNameCase{"Empty", ""}, FileNameCase{"UpToEtc", "../../../../etc/passwd"},
                      FileNameCase{"Dot", "./a.jpg"}, FileNameCase{"DotDot", ".."},
                      FileNameCase{"InTheMiddle", "a/../b.jpg"}, FileNameCase{"AtTheEnd", "a/.."}),
    tonvika::testing::NamedByWhat());

TEST(Addresses, DotsInsideANameStay) {
  AppState s = stateFor("http://h/");
  // These names pass because no segment between slashes is exactly "." or "..". In "%2e%2e" each
  // percent sign is escaped to "%25", so the server decodes the text "%2e%2e" and not two dots.
  EXPECT_EQ(bannerPictureUrl(s, "a..b.png"), "http://h/mobile/banners/imagens/a..b.png");
  EXPECT_EQ(bannerPictureUrl(s, ".oculto/x.png"), "http://h/mobile/banners/imagens/.oculto/x.png");
  EXPECT_EQ(bannerPictureUrl(s, "%2e%2e/x.png"),
            "http://h/mobile/banners/imagens/%252e%252e/x.png");
}

TEST(Addresses, CurrencyComesFromAppState) {
  AppState s = stateFor("http://h/");
  // Changing the field after the bases are set still takes effect, so the currency is read when
  // the address is built. "ó" is two bytes in UTF-8, hence "%C3%B3".
  s.ref_moeda = "dólar";
  EXPECT_EQ(packListUrl(s),
            "http://h/mobile/listas/queries/"
            "request_list_exercicios_packs.php?exercicios=packs&moeda=d%C3%B3lar");
}

TEST(DecodeVariables, VersionAndRegisterAnswers) {
  // The address inside the answer is itself escaped, so its "%3A" and "%2F" must be decoded after
  // the text has been split at "&" and "=". Splitting decoded text would cut a value that holds
  // either sign.
  auto version = tonvika::net::decodeVariables(
      "Sver=2.3.14&Surl=https%3A%2F%2Ftonvika.example%2Fbaixar%2Fandroid");
  EXPECT_EQ(version["Sver"], "2.3.14");
  EXPECT_EQ(version["Surl"], "https://tonvika.example/baixar/android");

  EXPECT_EQ(tonvika::net::decodeVariables("retorno=Success")["retorno"], "Success");
  // No trimming: a version with a blank after it is another version.
  EXPECT_EQ(tonvika::net::decodeVariables("Sver=2.3.14+")["Sver"], "2.3.14 ");
  // When a name comes twice, the later value replaces the earlier one.
  EXPECT_EQ(tonvika::net::decodeVariables("Sver=1&Sver=2")["Sver"], "2");
  // An error page in place of variables must not throw or invent the name. It is looked up with
  // count, because the index operator of a map would insert the missing key.
  EXPECT_EQ(tonvika::net::decodeVariables("<html>erro</html>").count("Sver"), 0u);
}

TEST(ReadList, ClassifiesTheAnswer) {
  struct Case {
    std::string body;
    ListStatus status;
    std::size_t records;
  };
  // Three outcomes are told apart: an array is a list even when it is empty, other valid JSON is
  // NotArray, and text that does not parse is NotJson. A byte-order mark and blanks around the
  // array are accepted. An array cut short or followed by other text gives no records at all, not
  // the ones read before the break.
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
    // The video reader stands for the other kinds here, since the outcome depends on the shape of
    // the answer and not on the fields.
    auto answer = readVideoList(c.body);
    EXPECT_EQ(answer.status, c.status) << c.body;
    EXPECT_EQ(answer.records.size(), c.records) << c.body;
  }
}

TEST(ReadList, VideoFieldsAsText) {
  // In a raw literal the "\r\n" is still the JSON escape; the parser turns it into the two real
  // characters compared below. The unknown field "extra" must be skipped without harm to the
  // others.
  auto answer = readVideoList(R"([{
      "titulo": "Aquecimento", "descricao": "Antes de cantar", "data": "2026-12-21",
      "texto": "Linha 1\r\nLinha 2", "url": "abc123", "nome_img": "a.jpg", "extra": "ignorado"}])");
  ASSERT_EQ(answer.records.size(), 1u);
  const VideoRecord& v = answer.records[0];
  EXPECT_EQ(v.titulo, "Aquecimento");
  EXPECT_EQ(v.descricao, "Antes de cantar");
  EXPECT_EQ(v.data, "2026-12-21");
  // the page removes the carriage returns, not the record
  EXPECT_EQ(v.texto, "Linha 1\r\nLinha 2");
  EXPECT_EQ(v.url, "abc123");
  EXPECT_EQ(v.nome_img, "a.jpg");
}

TEST(ReadList, MissingAndOddFields) {
  struct Case {
    std::string value;  // JSON text of the field "url"
    std::string text;
  };
  // Numbers and booleans keep their JSON spelling, so 12345 reads as "12345". Null, arrays and
  // objects have no plain text and read as empty, the same as a missing field, so a caller cannot
  // tell these apart.
  const Case cases[] = {
      {"\"abc\"", "abc"}, {"12345", "12345"},
      {"-7", "-7"},       {"2.5", "2.5"},
      {"true", "true"},   {"null", ""},
      {"[1, 2]", ""},     {"{\"a\": 1}", ""},
      {"\"\"", ""},       {"\"Ação & Cia\"", "Ação & Cia"},
  };
  for (const auto& c : cases) {
    auto answer = readVideoList("[{\"url\": " + c.value + "}]");
    // ASSERT ends the test when there is no record, as the index below would then reach outside
    // the vector.
    ASSERT_EQ(answer.records.size(), 1u) << c.value;
    EXPECT_EQ(answer.records[0].url, c.text) << c.value;
    EXPECT_EQ(answer.records[0].titulo, "") << "a missing field reads as empty";
  }
}

TEST(ReadList, ElementThatIsNoObjectKeepsItsPlace) {
  // Elements that are no objects become empty records and are not dropped. "B" therefore stays at
  // index 4, and a position in the records is the position in the server's array.
  auto answer = readModuleList(R"([{"modulo": "A"}, 7, "texto", null, {"modulo": "B"}])");
  ASSERT_EQ(answer.status, ListStatus::Records);
  ASSERT_EQ(answer.records.size(), 5u);
  EXPECT_EQ(answer.records[0].modulo, "A");
  EXPECT_EQ(answer.records[1].modulo, "");
  EXPECT_EQ(answer.records[3].modulo, "");
  EXPECT_EQ(answer.records[4].modulo, "B");
}

TEST(ReadList, KeepsTheFirstRecordsOfALongAnswerAndCountsTheRest) {
  // The closing bracket is left out so that the same text can end as a valid list or as a broken
  // one. Each record also nests an object with its own "modulo", whose "x" must not overwrite the
  // name of the record around it.
  std::string body = "[";
  for (std::size_t i = 0; i < kMaxListRecords + 500; ++i)
    body += (i ? ",{\"modulo\": \"M" : "{\"modulo\": \"M") + std::to_string(i) +
            "\", \"descricao\": {\"a\": [1, {\"modulo\": \"x\"}]}}";
  auto answer = readModuleList(body + "]");
  ASSERT_EQ(answer.status, ListStatus::Records);
  // The total counts what the server sent, while the records stop at the cap: with 500 elements
  // too many, the last one kept has the index kMaxListRecords - 1.
  EXPECT_EQ(answer.total, kMaxListRecords + 500);
  ASSERT_EQ(answer.records.size(), kMaxListRecords);
  EXPECT_EQ(answer.records.front().modulo, "M0");
  EXPECT_EQ(answer.records.back().modulo, "M" + std::to_string(kMaxListRecords - 1));
  EXPECT_EQ(answer.records.back().descricao, "") << "a nested object reads as empty";
  // The elements past the first ones are read too: an answer cut short is no list.
  EXPECT_EQ(readModuleList(body + ",").status, ListStatus::NotJson);
  // The total counts elements of any kind: the 7 and the object make 2.
  EXPECT_EQ(readModuleList("[7, {\"modulo\": \"A\"}]").total, 2u);
}

TEST(ReadList, EachRecordKind) {
  auto audios = readAudioList(R"([{"titulo": "T", "descricao": "D", "nome_arquivo": "a.mp3"}])");
  ASSERT_EQ(audios.records.size(), 1u);
  EXPECT_EQ(audios.records[0].titulo, "T");
  EXPECT_EQ(audios.records[0].descricao, "D");
  EXPECT_EQ(audios.records[0].nome_arquivo, "a.mp3");

  auto packs = readPackList(
      R"([{"pack": "Pack Iniciante", "descricao_modulos": "3", "nome_img": "p.jpg"}])");
  ASSERT_EQ(packs.records.size(), 1u);
  EXPECT_EQ(packs.records[0].pack, "Pack Iniciante");
  EXPECT_EQ(packs.records[0].descricao_modulos, "3");
  EXPECT_EQ(packs.records[0].nome_img, "p.jpg");

  // The server may send an id as a bare number; 99 must arrive as the text "99".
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

// An answer as text, status, total and every field of every record, to compare two readings.
std::string describe(const ListAnswer<VideoRecord>& answer) {
  // The total and the number of records are both written because they differ once an answer passes
  // the cap. For "[{}]" the status is followed by " 1 1|,,,,,", so an empty record still leaves a
  // trace and cannot be mistaken for none.
  std::string text = std::to_string(static_cast<int>(answer.status)) + " " +
                     std::to_string(answer.total) + " " + std::to_string(answer.records.size());
  for (const VideoRecord& v : answer.records)
    text += "|" + v.titulo + "," + v.descricao + "," + v.data + "," + v.texto + "," + v.url + "," +
            v.nome_img;
  return text;
}

// Drives a parse to its end and hands over the answer. take comes last, when readSlice has
// returned true and the answer is complete.
ListAnswer<VideoRecord> readInSlices(const std::string& body, std::size_t sliceBytes) {
  ListParse<VideoRecord> parse(body, sliceBytes);
  // Counts the calls that did not finish. At most one per byte is allowed, so even a slice size of
  // 0 has to move on, and an empty text has to finish on the first call.
  std::size_t slices = 0;
  while (!parse.readSlice()) ++slices;
  EXPECT_TRUE(parse.done());
  EXPECT_LE(slices, body.size()) << "every slice moves on";
  return parse.take();
}

// Read in slices of every size, an answer is the one it is read whole.
TEST(ListParse, SlicesGiveTheAnswerOfTheWholeText) {
  // More elements than the cap, so the slices must stop storing records at the same place as the
  // whole reading and still count the remaining 300. The bracket is left open for the different
  // endings below.
  std::string overCap = "[";
  for (std::size_t i = 0; i < kMaxListRecords + 300; ++i)
    overCap += (i ? ",{\"titulo\": \"T" : "{\"titulo\": \"T") + std::to_string(i) + "\"}";
  // The valid texts put commas, brackets and an escaped quote inside strings, where a search for
  // the end of an element must not take them for structure. The broken ones misplace those same
  // signs between elements. Texts holding a zero byte are given with their length, because a
  // string made from the bare literal would end at that byte.
  const std::string bodies[] = {
      "[]",
      "  [ ]\r\n",
      "[{}]",
      "\xEF\xBB\xBF[{\"titulo\": \"x\"}, {}]",
      "[{\"titulo\": \"a,b]\", \"url\": \"c\\\",[{d\"}, {\"data\": 3}]",
      "[{\"descricao\": [1, {\"x\": [2, 3]}], \"titulo\": \"y\"}, [4, 5], \"z\", 6, null, {}]",
      " [ {\"titulo\" : \"\\u00e7\\\\\"} , {\"url\":true} ] ",
      overCap + "]",
      // broken
      "",
      "[",
      "[{},]",
      "[,{}]",
      "[{},,{}]",
      "[{} {}]",
      "[{}, {}",
      "[{}]]",
      "[{}],[{}]",
      "[{}] [1, 2]",
      "x[{}, {}]",
      "[{}}, {}]",
      "[{\"titulo\": \"x\",}, {}]",
      "[\"sem fim, {}]",
      "\xEF\xBB[{}, {}]",
      std::string("7\0[{}, {}]", 10),  // the parser ends the text at a zero byte
      std::string("[{}, {}\0, {}]", 13),
      std::string("[\"a\0\", {}]", 10),
      overCap + ",",
      overCap + ", ]",
      overCap + "] lixo",
      // no array
      "{\"titulo\": \"x\", \"url\": [1, 2]}",
      "\"a, b\"",
      "42",
  };
  // The whole reading is the reference, so no expected values are listed. It is taken once per
  // text and compared with each slice size.
  for (const std::string& body : bodies) {
    const std::string whole = describe(readVideoList(body));
    // Size 0 checks that a slice still advances, 1 puts a possible stop at every byte, 7 and 64
    // fall at uneven places within elements, and the last is the parser's own size, which short
    // texts fit into.
    for (std::size_t sliceBytes : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{64},
                                   ListParse<VideoRecord>::kSliceBytes})
      EXPECT_EQ(describe(readInSlices(body, sliceBytes)), whole)
          << body.substr(0, 80) << " in slices of " << sliceBytes;
  }
}

// An answer cut short or changed at any place reads the same in slices as whole.
TEST(ListParse, AnswersBrokenAnywhereReadAsTheyDoWhole) {
  // Holds each thing that can be cut badly: brackets and commas in strings, an escaped quote,
  // nested arrays and objects, and elements that are no objects.
  const std::string body =
      R"( [{"titulo": "A, [B]", "url": "v\"1"}, {"data": 2, "texto": {"a": [1, "]"]}},)"
      R"( 7, "s", [[], {}], {"nome_img": "x.jpg"}] )";
  // The end is included: at cut == body.size() the prefix is the complete text and nothing is
  // replaced, so the valid answer is compared too.
  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    const std::string prefix = body.substr(0, cut);
    std::string changed = body;
    // A comma may split a token, unbalance a bracket or open a string, but inside a string it
    // leaves the JSON valid. Both results are wanted, as the test asks for agreement and not for
    // failure.
    if (cut < body.size()) changed[cut] = ',';
    for (const std::string& broken : {prefix, changed}) {
      const std::string whole = describe(readVideoList(broken));
      // With a slice of 1 the parse can pause around every byte; with 10 the pauses drift across
      // the elements.
      EXPECT_EQ(describe(readInSlices(broken, 1)), whole) << broken;
      EXPECT_EQ(describe(readInSlices(broken, 10)), whole) << broken;
    }
  }
}

TEST(ListParse, ALongAnswerTakesSeveralSlicesAndEveryRecordKindReads) {
  std::string body = "[";
  // The smallest elements give the most of them for the text: one bracket, two characters for the
  // first and three for each of the other 99,999 make 300,000 bytes.
  for (int i = 0; i < 100000; ++i) body += i ? ",{}" : "{}";
  // The argument is a temporary that is gone after this statement, while the slices are read
  // later, so the parse must hold the text itself.
  ListParse<ModuleRecord> modules(body + "]");
  // Starts at 1 so that the last call, which returns true and skips the increment, is counted as
  // well.
  int slices = 1;
  while (!modules.readSlice()) ++slices;
  // A slice far larger than kSliceBytes would finish in fewer calls and hold up the caller for
  // longer than the slicing is meant to.
  EXPECT_GE(slices, static_cast<int>(body.size() / ListParse<ModuleRecord>::kSliceBytes));
  const ListAnswer<ModuleRecord> answer = modules.take();
  EXPECT_EQ(answer.status, ListStatus::Records);
  EXPECT_EQ(answer.total, 100000u);
  EXPECT_EQ(answer.records.size(), kMaxListRecords);

  ListParse<ModuleRecord> timed(body + "]");
  // readFor returns false while text is left, so the caller repeats it. The smallest budget here
  // must still make progress, or this loop would not end.
  while (!timed.readFor(1)) {
  }
  EXPECT_EQ(timed.take().total, 100000u);

  // One text carries a field of each record kind; every reader picks its own and ignores the rest.
  const std::string two = R"([{"titulo": "T", "pack": "P", "modulo": "M", "nome_img": "b"}, {}])";
  // With a generous budget a short answer finishes in a single call.
  EXPECT_TRUE(ListParse<AudioRecord>(two).readFor(1000));
  ListParse<AudioRecord> audios(two, 1);
  ListParse<PackRecord> packs(two, 1);
  ListParse<BannerRecord> banners(two, 1);
  // The condition stops at the first parse that is unfinished, so packs waits until audios is
  // done, and banners waits for both. The finished ones are then asked again on each pass, which
  // means readSlice must go on returning true after the end.
  while (!audios.readSlice() || !packs.readSlice() || !banners.readSlice()) {
  }
  // at throws on an empty list, so a failed reading shows up as a test failure and not as a read
  // outside the vector.
  EXPECT_EQ(audios.take().records.at(0).titulo, "T");
  EXPECT_EQ(packs.take().records.at(0).pack, "P");
  EXPECT_EQ(banners.take().records.at(0).nome_img, "b");
}

}  // namespace
