/*
 * Checks a content folder by walking a table of list files and following it down: file, list,
 * record, then the picture or MP3 a record names, which is decoded in full. Problems are gathered
 * as lines with their place in front, so one run shows as many as it can reach instead of stopping
 * at the first. Verdicts on named files are kept by path, so a file shared by several records is
 * read once. The report is moved out at the end, which makes a Checker good for a single run.
 */
#include "server/content_check.h"

#include <filesystem>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "runtime/audio/audio.h"
#include "runtime/http/http.h"
#include "runtime/libs/mpg123_vorbis_codecs.h"
#include "runtime/picture/picture_size.h"
#include "runtime/sdl/sdl_picture_decoder.h"

#include "net/api.h"

#include "server/read_file.h"

namespace tonvika::server {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Decides both which decoder a named file must pass and which counter of the report it raises.
enum class FileKind { Picture, Audio };

// A field that names a file, and the folder (under the content root) it lies in.
struct FileField {
  const char* field;
  const char* folder;
  FileKind kind;
};

struct ListShape {
  const char* file;  // in dados/
  bool keyed;        // an object of lists, one per key the app asks with
  std::vector<const char*> fields;
  // Unset where the records name no file, as in modulos.json. The field it holds is also listed in
  // fields, which is where a missing or non-text name gets reported.
  std::optional<FileField> names;
};

const std::vector<ListShape>& shapes() {
  static const std::vector<ListShape> all = {
      {"videos.json",
       false,
       {"titulo", "descricao", "data", "texto", "url", "nome_img"},
       FileField{"nome_img", "mobile/listas/videos/imagens", FileKind::Picture}},
      {"depoimentos.json",
       false,
       {"titulo", "descricao", "data", "texto", "url", "nome_img"},
       FileField{"nome_img", "mobile/listas/depoimentos/imagens", FileKind::Picture}},
      {"videos_audios.json",
       true,
       {"titulo", "descricao", "nome_arquivo"},
       FileField{"nome_arquivo", "mobile/listas/videos/audios", FileKind::Audio}},
      {"packs.json",
       false,
       {"pack", "descricao_modulos", "nome_img"},
       FileField{"nome_img", "mobile/listas/exercicios/imagens", FileKind::Picture}},
      {"modulos.json", true, {"modulo", "descricao", "id_video"}, std::nullopt},
      {"exercicios.json",
       true,
       {"titulo", "descricao", "nome_arquivo"},
       FileField{"nome_arquivo", "mobile/listas/exerciciosExe", FileKind::Audio}},
      {"banners.json",
       false,
       {"nome_img", "chamada", "titulo", "descricao", "link"},
       FileField{"nome_img", "mobile/banners/imagens", FileKind::Picture}},
  };
  return all;
}

// The shift divides by 1048576 and rounds down, so a limit of 1.5 MiB would read as "1 MiB".
std::string mib(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The app refuses a name with a "." or ".." segment and asks nothing for an empty one.
std::optional<std::string> badName(const std::string& name) {
  if (name.empty()) return "is empty";
  if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos)
    return "holds a backslash or a NUL";
  std::istringstream pieces(name);
  std::string piece;
  while (std::getline(pieces, piece, '/')) {
    // Whole segments are compared: "a/../b" is refused, "a..b" is not.
    if (piece == "." || piece == "..") return "has a \".\" or \"..\" segment";
  }
  return std::nullopt;
}

// The tests run from cheap to dear. The size in the header is judged before the decoder runs, so a
// picture of huge dimensions is refused without unpacking its pixels.
std::optional<std::string> pictureProblem(const std::string& bytes) {
  if (bytes.size() > rt::kPictureAnswerLimit)
    return "is larger than the app takes (" + mib(rt::kPictureAnswerLimit) + ")";
  auto header = rt::readPictureHeader(bytes);
  if (!header) return "is no whole PNG, JPEG or WebP picture";
  if (!rt::isAcceptablePictureSize(header->size))
    return "is " + std::to_string(header->size.width) + "x" + std::to_string(header->size.height) +
           ", larger than the app shows (" + std::to_string(rt::kMaxPictureSide) + " a side)";
  if (!rt::sdl::SdlPictureDecoder().decode(bytes)) return "cannot be decoded";
  return std::nullopt;
}

// Decoded as the app's stream does, in pieces as they come from the network.
std::optional<std::string> audioProblem(const std::string& bytes) {
  if (bytes.size() > rt::AudioStream::kMaxBytes)
    return "is larger than the app plays (" + mib(rt::AudioStream::kMaxBytes) + ")";
  constexpr std::size_t kPiece = 64 * 1024;
  auto decoder = rt::libs::Mpg123VorbisCodecs().newStreamDecoder();
  std::vector<std::int16_t> pcm;
  // substr cuts the last piece to what is left: 100 KiB go in as 64 and 36 KiB. An empty file
  // skips the loop and is judged by finish and rate alone.
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    if (!decoder->decode(std::string_view(bytes).substr(at, kPiece), pcm))
      return "is no MP3 the app can decode";
    // Only the verdict matters, so the samples are dropped after each piece and do not pile up for
    // a long file.
    pcm.clear();
  }
  if (!decoder->finish() || decoder->rate() == 0) return "is no MP3 the app can play to its end";
  return std::nullopt;
}

class Checker {
 public:
  explicit Checker(fs::path root) : root_(std::move(root)) {}

  ContentReport run() {
    for (const ListShape& shape : shapes()) checkFile(shape);
    // Leaves report_ moved from, so run must not be called again on this object.
    return std::move(report_);
  }

 private:
  void problem(const std::string& where, const std::string& what) {
    report_.problems.push_back(where + ": " + what);
  }

  void checkFile(const ListShape& shape) {
    const std::string where = std::string("dados/") + shape.file;
    std::optional<std::string> text = readFile(root_ / "dados" / shape.file);
    if (!text) return problem(where, "missing or unreadable");
    // The false turns parse exceptions off; malformed text comes back as a discarded value
    // instead.
    json data = json::parse(*text, nullptr, false);
    if (data.is_discarded()) return problem(where, "is not well-formed JSON");
    if (!shape.keyed) return checkList(shape, where, data);
    if (!data.is_object())
      return problem(where, "wants an object of lists, one under each key the app asks with");
    for (const auto& [key, list] : data.items())
      checkList(shape, where + ": \"" + key + "\"", list);
  }

  // A list that is too long or too large is reported and its records are still checked; only a
  // value that is no array ends the check. The 1 added to the dumped size is the newline that ends
  // the server's answer.
  void checkList(const ListShape& shape, const std::string& where, const json& list) {
    ++report_.lists;
    if (!list.is_array()) return problem(where, "wants an array of records");
    if (list.size() > net::kMaxListRecords)
      problem(where, std::to_string(list.size()) + " records; the app shows at most " +
                         std::to_string(net::kMaxListRecords));
    // The answer as the servers send it, indented by two.
    if (list.dump(2).size() + 1 > rt::kTextAnswerLimit)
      problem(where, "as an answer larger than the app reads (" + mib(rt::kTextAnswerLimit) + ")");
    for (std::size_t i = 0; i < list.size(); ++i)
      checkRecord(shape, where + ": record " + std::to_string(i + 1), list[i]);
  }

  void checkRecord(const ListShape& shape, const std::string& where, const json& record) {
    if (!record.is_object()) return problem(where, "is not an object");
    for (const char* field : shape.fields) {
      if (!record.contains(field) || !record[field].is_string())
        problem(where, std::string("wants \"") + field + "\" as a text");
    }
    if (!shape.names) return;
    auto name = record.find(shape.names->field);
    // Nothing is reported here, because the loop over fields has already named the missing or
    // non-text field.
    if (name == record.end() || !name->is_string()) return;
    const std::string what =
        where + ": " + shape.names->field + " \"" + name->get<std::string>() + "\"";
    // Has to come before the file is looked up, so that a name with ".." is not followed out of
    // its folder.
    if (auto bad = badName(*name)) return problem(what, *bad);
    checkNamedFile(what, std::string(shape.names->folder) + "/" + name->get<std::string>(),
                   shape.names->kind);
  }

  // Two records naming the same broken picture give two problem lines but one decoding and one
  // count in pictures.
  void checkNamedFile(const std::string& where, const std::string& relative, FileKind kind) {
    auto seen = checked_.find(relative);
    if (seen == checked_.end()) {
      seen = checked_.emplace(relative, fileProblem(relative, kind)).first;
      ++(kind == FileKind::Picture ? report_.pictures : report_.audios);
    }
    if (seen->second) problem(where, relative + " " + *seen->second);
  }

  std::optional<std::string> fileProblem(const std::string& relative, FileKind kind) const {
    std::error_code ec;
    // symlink_status looks at the link itself; status would follow it, and the link test below
    // could not succeed.
    fs::file_status status = fs::symlink_status(root_ / relative, ec);
    if (ec || !fs::exists(status)) return "is missing";
    if (fs::is_symlink(status)) return "is a link (the web servers serve plain files only)";
    if (!fs::is_regular_file(status)) return "is not a file";
    std::optional<std::string> bytes = readFile(root_ / relative);
    if (!bytes) return "cannot be read";
    return kind == FileKind::Picture ? pictureProblem(*bytes) : audioProblem(*bytes);
  }

  fs::path root_;
  ContentReport report_;
  // Keyed by the path under the root. An empty optional means checked and found good, which is
  // different from having no entry.
  std::map<std::string, std::optional<std::string>> checked_;
};

}  // namespace

ContentReport checkContent(const std::string& root) { return Checker(root).run(); }

}  // namespace tonvika::server
