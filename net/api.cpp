#include "net/api.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "runtime/http/http.h"

namespace tonvika::net {
namespace {

using nlohmann::json;

const char* const kVersionScript = "request_update.php?so=android";
const char* const kBannerScript = "request_list_banners.php";
const char* const kVideoScript = "request_list_videos.php";
const char* const kVideoAudioScript = "request_list_videos_audios.php?id_video=";
const char* const kTestimonialScript = "request_list_depoimentos.php";
const char* const kPackScript = "request_list_exercicios_packs.php?exercicios=packs&moeda=";
const char* const kModuleScript = "request_list_exercicios_packs.php?exercicios=modulos&pack=";
const char* const kExerciseScript =
    "request_list_exercicios_packs.php?exercicios=exercicios&modulo=";

// A record's value becomes one query value, whatever characters it holds.
std::string withValue(const std::string& base, const char* script, const std::string& value) {
  return base + script + rt::percentEncode(value);
}

// HTTP clients resolve "." and ".." in a path before asking, so a name such as
// "../../../../etc/passwd" would reach a file outside the folder on the same host.
bool hasDotSegment(const std::string& fileName) {
  std::size_t start = 0;
  while (start <= fileName.size()) {
    std::size_t end = std::min(fileName.find('/', start), fileName.size());
    std::string_view segment(fileName.data() + start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

// An empty name would ask for the folder itself.
std::string withFile(const std::string& base, const char* folder, const std::string& fileName) {
  if (fileName.empty() || hasDotSegment(fileName)) return {};
  return base + folder + rt::percentEncodePath(fileName);
}

// Every field the app reads is text: a number reads as its digits, a missing field or one that
// holds no text (null, an object, a list) as empty.
std::string textField(const json& record, const char* name) {
  auto it = record.find(name);
  if (it == record.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number() || it->is_boolean()) return it->dump();
  return {};
}

void fill(const json& r, VideoRecord& v) {
  v.titulo = textField(r, "titulo");
  v.descricao = textField(r, "descricao");
  v.data = textField(r, "data");
  v.texto = textField(r, "texto");
  v.url = textField(r, "url");
  v.nome_img = textField(r, "nome_img");
}

void fill(const json& r, AudioRecord& a) {
  a.titulo = textField(r, "titulo");
  a.descricao = textField(r, "descricao");
  a.nome_arquivo = textField(r, "nome_arquivo");
}

void fill(const json& r, PackRecord& p) {
  p.pack = textField(r, "pack");
  p.descricao_modulos = textField(r, "descricao_modulos");
  p.nome_img = textField(r, "nome_img");
}

void fill(const json& r, ModuleRecord& m) {
  m.modulo = textField(r, "modulo");
  m.descricao = textField(r, "descricao");
  m.id_video = textField(r, "id_video");
}

void fill(const json& r, BannerRecord& b) {
  b.nome_img = textField(r, "nome_img");
  b.chamada = textField(r, "chamada");
  b.titulo = textField(r, "titulo");
  b.descricao = textField(r, "descricao");
  b.link = textField(r, "link");
}

// Reads a list answer element by element. The first kMaxListRecords elements become records
// (an element that is no object counts as one with every field empty, so record i stays the
// array's element i); the rest are only counted, so a long answer costs no more memory than its
// text. A record's fields are gathered as scalars (a nested object or list as null) and read
// as the whole record would be.
template <class Record>
class ListReader {
 public:
  ListAnswer<Record> take(bool parsed) {
    if (!parsed) return {};
    if (!topIsArray_) return {ListStatus::NotArray, {}, 0};
    return std::move(answer_);
  }

  bool null() { return scalar(nullptr); }
  bool boolean(bool value) { return scalar(value); }
  bool number_integer(json::number_integer_t value) { return scalar(value); }
  bool number_unsigned(json::number_unsigned_t value) { return scalar(value); }
  bool number_float(json::number_float_t value, const json::string_t&) { return scalar(value); }
  bool string(json::string_t& value) { return scalar(std::move(value)); }
  bool binary(json::binary_t&) { return true; }  // never in JSON text
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool key(json::string_t& name) {
    if (depth_ == kRecordDepth) key_ = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  static constexpr int kElementDepth = 1;  // inside the answer's array
  static constexpr int kRecordDepth = 2;   // inside one of its elements

  // A value inside the answer's array is an element; one inside a kept record, a field.
  bool atElement() const { return topIsArray_ && depth_ == kElementDepth; }
  bool atField() const { return inRecord_ && depth_ == kRecordDepth && keeping(); }
  // Whether the element being read is one of those kept.
  bool keeping() const { return answer_.total <= kMaxListRecords; }
  void element() {
    if (answer_.total++ < kMaxListRecords) answer_.records.emplace_back();
  }

  bool scalar(json value) {
    if (atElement()) element();
    if (atField()) fields_[key_] = std::move(value);
    return true;
  }

  bool open(bool object) {
    if (depth_ == 0) topIsArray_ = !object;
    if (atField()) fields_[key_] = nullptr;
    if (atElement()) {
      element();
      inRecord_ = object;
      if (object && keeping()) fields_ = json::object();
    }
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    if (atElement()) {
      if (inRecord_ && keeping()) fill(fields_, answer_.records.back());
      inRecord_ = false;
    }
    return true;
  }

  ListAnswer<Record> answer_{ListStatus::Records, {}, 0};
  int depth_ = 0;
  bool topIsArray_ = false;
  bool inRecord_ = false;  // an object element is open
  std::string key_;
  json fields_;
};

template <class Record>
ListAnswer<Record> readList(std::string_view body) {
  ListReader<Record> reader;
  return reader.take(json::sax_parse(body.begin(), body.end(), &reader));
}

}  // namespace

void setServerBases(AppState& state, const std::string& pathServer) {
  state.path_requests = pathServer + "mobile/listas/queries/";
  state.path_images = pathServer + "mobile/listas/";
  state.path_images_banner = pathServer + "mobile/banners/imagens/";
  state.path_videoAudios = pathServer + "mobile/listas/videos/audios/";
  state.path_exerciciosExe = pathServer + "mobile/listas/exerciciosExe/";
}

std::string versionRequestUrl(const AppState& s) { return s.path_requests + kVersionScript; }
std::string bannerListUrl(const AppState& s) { return s.path_requests + kBannerScript; }
std::string videoListUrl(const AppState& s) { return s.path_requests + kVideoScript; }
std::string testimonialListUrl(const AppState& s) { return s.path_requests + kTestimonialScript; }

std::string videoAudioListUrl(const AppState& s, const std::string& videoUrlField) {
  return withValue(s.path_requests, kVideoAudioScript, videoUrlField);
}
std::string packListUrl(const AppState& s) {
  return withValue(s.path_requests, kPackScript, s.ref_moeda);
}
std::string moduleListUrl(const AppState& s, const std::string& packName) {
  return withValue(s.path_requests, kModuleScript, packName);
}
std::string exerciseListUrl(const AppState& s, const std::string& moduleName) {
  return withValue(s.path_requests, kExerciseScript, moduleName);
}

std::string videoThumbnailUrl(const AppState& s, const std::string& nome_img) {
  return withFile(s.path_images, "videos/imagens/", nome_img);
}
std::string testimonialThumbnailUrl(const AppState& s, const std::string& nome_img) {
  return withFile(s.path_images, "depoimentos/imagens/", nome_img);
}
std::string packThumbnailUrl(const AppState& s, const std::string& nome_img) {
  return withFile(s.path_images, "exercicios/imagens/", nome_img);
}
std::string bannerPictureUrl(const AppState& s, const std::string& nome_img) {
  return withFile(s.path_images_banner, "", nome_img);
}
std::string videoAudioUrl(const AppState& s, const std::string& nome_arquivo) {
  return withFile(s.path_videoAudios, "", nome_arquivo);
}
std::string exerciseAudioUrl(const AppState& s, const std::string& nome_arquivo) {
  return withFile(s.path_exerciciosExe, "", nome_arquivo);
}

ListAnswer<VideoRecord> readVideoList(std::string_view body) { return readList<VideoRecord>(body); }
ListAnswer<AudioRecord> readAudioList(std::string_view body) { return readList<AudioRecord>(body); }
ListAnswer<PackRecord> readPackList(std::string_view body) { return readList<PackRecord>(body); }
ListAnswer<ModuleRecord> readModuleList(std::string_view body) {
  return readList<ModuleRecord>(body);
}
ListAnswer<BannerRecord> readBannerList(std::string_view body) {
  return readList<BannerRecord>(body);
}

Variables decodeVariables(std::string_view body) {
  Variables variables;
  for (auto& [name, value] : rt::formDecode(body)) variables[name] = std::move(value);
  return variables;
}

VersionAnswer readVersionAnswer(std::string_view body) {
  constexpr std::string_view kAround = " \t\r\n\f\v";
  Variables variables = decodeVariables(body);
  const std::string& url = variables["Surl"];
  std::size_t first = url.find_first_not_of(kAround);
  if (first == std::string::npos) return {variables["Sver"], ""};
  std::size_t last = url.find_last_not_of(kAround);
  return {variables["Sver"], url.substr(first, last - first + 1)};
}

}  // namespace tonvika::net
