// server/content_check: a content folder is checked as the app reads it before it is
// published: the demo content passes, and each kind of fault gives its line.
#include "server/content_check.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/data_dir.h"

namespace tonvika::testing {
namespace {

// The macro has to expand to a string literal, because the compiler joins it to the literal after
// it. The path climbs two folders up from the fixtures to reach the content that the demo server
// ships.
const std::string kDemoContent = TONVIKA_TEST_FIXTURES "/../../server/content";

// Binary mode keeps bytes such as \xff and line ends as given. The stream is a temporary, so it is
// flushed and closed when the statement ends, before checkContent reads the file. It creates no
// folders: with the parent missing, nothing is written and nothing is reported.
void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Ends every line with a newline, so an empty list gives "" and a failed comparison prints one
// problem per line.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(ContentCheck, TheDemoContentPasses) {
  server::ContentReport report = server::checkContent(kDemoContent);
  EXPECT_EQ(joined(report.problems), "");
  // The counts show that the check really walked the content, as an empty problem list alone would
  // not. They follow the demo content: adding or removing a list, picture or audio there means
  // changing them here.
  EXPECT_EQ(report.lists, 23);
  EXPECT_EQ(report.pictures, 18);
  EXPECT_EQ(report.audios, 33);
}

// One case of the table below: make spoils a fresh copy of the demo content, and line is searched
// for within the joined problems, so it may be only a part of the full line.
struct Fault {
  const char* what;
  std::function<void(const fs::path& root)> make;
  const char* line;  // the problem it gives
};

// Builds a JSON array of count equal records, with a comma before each one but the first; 0 gives
// "[]". The test asks for 2001, one more than the 2000 its expected message names.
std::string records(int count) {
  std::string json = "[";
  for (int i = 0; i < count; ++i) {
    json +=
        std::string(i ? "," : "") +
        R"({"titulo":"t","descricao":"d","data":"2026-1-1","texto":"","url":"abc123","nome_img":"aquecimento.jpg"})";
  }
  return json + "]";
}

TEST(ContentCheck, EachFaultGivesItsLine) {
  // The lambdas marked [&] refer to this local, which works because they are called only in the
  // loop at the end of this same test.
  const std::string pictures = "mobile/listas/videos/imagens/";
  const Fault faults[] = {
      {"a list that is no JSON", [](const fs::path& r) { write(r / "dados/videos.json", "[{"); },
       "dados/videos.json: is not well-formed JSON"},
      {"a list file missing", [](const fs::path& r) { fs::remove(r / "dados/banners.json"); },
       "dados/banners.json: missing or unreadable"},
      {"an object for an array", [](const fs::path& r) { write(r / "dados/packs.json", "{}"); },
       "dados/packs.json: wants an array of records"},
      {"an array for the keyed lists",
       [](const fs::path& r) { write(r / "dados/videos_audios.json", "[]"); },
       "dados/videos_audios.json: wants an object of lists, one under each key the app asks with"},
      {"a keyed entry that is no list",
       [](const fs::path& r) { write(r / "dados/modulos.json", R"({"Pack Iniciante": {}})"); },
       "dados/modulos.json: \"Pack Iniciante\": wants an array of records"},
      {"a record that is no object",
       [](const fs::path& r) { write(r / "dados/depoimentos.json", "[1]"); },
       "dados/depoimentos.json: record 1: is not an object"},
      {"a field that is a number",
       [](const fs::path& r) {
         write(
             r / "dados/banners.json",
             R"([{"nome_img":"banner_canal.png","chamada":1,"titulo":"","descricao":"","link":""}])");
       },
       "dados/banners.json: record 1: wants \"chamada\" as a text"},
      {"a dot segment in a name",
       [](const fs::path& r) {
         write(r / "dados/packs.json",
               R"([{"pack":"P","descricao_modulos":"","nome_img":"../../../dados/packs.json"}])");
       },
       "dados/packs.json: record 1: nome_img \"../../../dados/packs.json\": has a \".\" or \"..\" "
       "segment"},
      {"an empty name",
       [](const fs::path& r) {
         write(r / "dados/exercicios.json",
               R"({"Afinação Básica": [{"titulo":"t","descricao":"d","nome_arquivo":""}]})");
       },
       "dados/exercicios.json: \"Afinação Básica\": record 1: nome_arquivo \"\": is empty"},
      {"a picture missing",
       [&](const fs::path& r) { fs::remove(r / pictures / "aquecimento.jpg"); },
       "dados/videos.json: record 1: nome_img \"aquecimento.jpg\": "
       "mobile/listas/videos/imagens/aquecimento.jpg is missing"},
      {"a picture that is a link",
       [&](const fs::path& r) {
         // The picture has to go first, since create_symlink throws when the path is already
         // taken. The link's target is relative, so it is resolved from the link's own folder and
         // names a sibling picture.
         fs::remove(r / pictures / "aquecimento.jpg");
         fs::create_symlink("afinacao.jpg", r / pictures / "aquecimento.jpg");
       },
       "mobile/listas/videos/imagens/aquecimento.jpg is a link (the web servers serve plain files "
       "only)"},
      {"a picture cut short",
       [&](const fs::path& r) {
         std::ifstream in(r / "mobile/banners/imagens/banner_canal.png", std::ios::binary);
         // All bytes are in memory before write truncates the same file; reading and writing in
         // one step would lose them.
         std::string bytes((std::istreambuf_iterator<char>(in)), {});
         write(r / "mobile/banners/imagens/banner_canal.png", bytes.substr(0, bytes.size() / 2));
       },
       "mobile/banners/imagens/banner_canal.png is no whole PNG, JPEG or WebP picture"},
      {"a picture whose data is damaged",
       [&](const fs::path& r) {
         std::ifstream in(r / "mobile/banners/imagens/banner_canal.png", std::ios::binary);
         std::string bytes((std::istreambuf_iterator<char>(in)), {});
         // Skips the four letters of the chunk type, to land on the first byte of compressed data.
         // Putting 64 bytes in place of 64 keeps the file size and the chunk lengths true, so the
         // fault shows only on decoding and not as a picture cut short.
         std::size_t data = bytes.find("IDAT") + 4;
         bytes.replace(data, 64, std::string(64, '\xff'));
         write(r / "mobile/banners/imagens/banner_canal.png", bytes);
       },
       "mobile/banners/imagens/banner_canal.png cannot be decoded"},
      {"a picture that is text",
       [&](const fs::path& r) { write(r / pictures / "aquecimento.jpg", "<html>oops</html>"); },
       "mobile/listas/videos/imagens/aquecimento.jpg is no whole PNG, JPEG or WebP picture"},
      {"a picture larger than the app shows",
       [&](const fs::path& r) {
         // a PNG signature and header chunk claiming 5000 x 10
         std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x13\x88\0\0\0\x0a\x08\x06\0\0\0", 29);
         // The four zero bytes stand where the header's checksum goes, and an empty IEND chunk
         // closes the file. The lengths 29 and 12 are spelled out because the literals hold zero
         // bytes, at which a plain C string would end.
         write(r / pictures / "aquecimento.jpg",
               png + std::string(4, '\0') + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
       },
       "mobile/listas/videos/imagens/aquecimento.jpg is 5000x10, larger than the app shows (4096 a "
       "side)"},
      {"an audio that is no MP3",
       [](const fs::path& r) {
         write(r / "mobile/listas/exerciciosExe/apoio_escala_o.mp3", std::string(5000, 'x'));
       },
       "mobile/listas/exerciciosExe/apoio_escala_o.mp3 is no MP3 the app can"},
      {"more records than a list shows",
       [](const fs::path& r) { write(r / "dados/videos.json", records(2001)); },
       "dados/videos.json: 2001 records; the app shows at most 2000"},
  };
  for (const Fault& fault : faults) {
    // A new copy for every fault, so that one fault's damage cannot give or hide the line of the
    // next.
    DataDir copy;
    fs::copy(kDemoContent, copy.path(), fs::copy_options::recursive);
    fault.make(copy.path());
    std::string problems = joined(server::checkContent(copy.str()).problems);
    // Looks for the line among all problems instead of comparing the whole, because one fault may
    // give further lines, for example when several records name the same picture.
    EXPECT_NE(problems.find(fault.line), std::string::npos) << fault.what << ":\n" << problems;
  }
}

}  // namespace
}  // namespace tonvika::testing
