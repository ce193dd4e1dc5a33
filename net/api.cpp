#include "net/api.h"

#include <algorithm>
#include <chrono>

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
  // The elements of the answer's array read so far.
  std::size_t elementsRead() const { return answer_.total; }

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

// Finds where a slice of a list answer may end: at a comma between two elements of the
// answer's array, outside every string and nested value. It goes through the text once, slice
// after slice; it only finds the places to cut, the parser judges the text.
class SliceCutter {
 public:
  // The first such comma at least `atLeast` bytes after `from`, or the text's end.
  std::size_t cutAfter(std::string_view text, std::size_t from, std::size_t atLeast) {
    for (std::size_t i = from; i < text.size(); ++i) {
      const char c = text[i];
      if (inString_) {
        if (escaped_) {
          escaped_ = false;
        } else if (c == '\\') {
          escaped_ = true;
        } else if (c == '"') {
          inString_ = false;
        }
        continue;
      }
      switch (c) {
        case '"': inString_ = true; break;
        case '[':
        case '{':
          if (depth_++ == 0) topIsArray_ = c == '[';
          break;
        case ']':
        case '}': --depth_; break;
        case ',':
          if (depth_ == 1 && topIsArray_ && i - from >= atLeast) return i;
          break;
        case '\0': return text.size();  // the parser takes it for the end of the text
        default: break;
      }
    }
    return text.size();
  }

 private:
  int depth_ = 0;
  bool topIsArray_ = false;
  bool inString_ = false;
  bool escaped_ = false;
};

}  // namespace

// Slices after the first are read as arrays of their own ("[" before, "]" after, but for the
// last one's own), by the same reader, which counts on where it left off. Every slice must add
// an element: that is what a comma between two elements asks, so the slices read well exactly
// when the whole answer does, and give the reader the same elements.
template <class Record>
struct ListParse<Record>::State {
  std::string body;
  std::size_t sliceBytes;
  std::size_t next = 0;  // where the next slice starts
  SliceCutter cutter;
  ListReader<Record> reader;
  bool done = false;
  ListAnswer<Record> answer;

  void finish(ListAnswer<Record> result) {
    answer = std::move(result);
    done = true;
    std::string().swap(body);
  }

  void readSlice() {
    const std::size_t cut = cutter.cutAfter(body, next, sliceBytes);
    const bool first = next == 0, last = cut == body.size();
    if (first && last) return finish(readList<Record>(body));
    std::string text;
    text.reserve(cut - next + 2);
    if (!first) text += '[';
    text.append(body, next, cut - next);
    if (!last) text += ']';
    const std::size_t before = reader.elementsRead();
    const bool parsed = json::sax_parse(text, &reader) && reader.elementsRead() > before;
    next = cut + 1;
    if (!parsed || last) finish(reader.take(parsed));
  }
};

template <class Record>
ListParse<Record>::ListParse(std::string body, std::size_t sliceBytes)
    : state_(std::make_unique<State>()) {
  state_->body = std::move(body);
  state_->sliceBytes = sliceBytes;
}

template <class Record>
ListParse<Record>::ListParse(ListParse&&) noexcept = default;
template <class Record>
ListParse<Record>& ListParse<Record>::operator=(ListParse&&) noexcept = default;
template <class Record>
ListParse<Record>::~ListParse() = default;

template <class Record>
bool ListParse<Record>::done() const {
  return state_->done;
}

template <class Record>
bool ListParse<Record>::readSlice() {
  if (!state_->done) state_->readSlice();
  return state_->done;
}

template <class Record>
bool ListParse<Record>::readFor(double ms) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::duration<double, std::milli>(ms);
  while (!readSlice()) {
    if (Clock::now() >= until) return false;
  }
  return true;
}

template <class Record>
ListAnswer<Record> ListParse<Record>::take() {
  return std::move(state_->answer);
}

template class ListParse<VideoRecord>;
template class ListParse<AudioRecord>;
template class ListParse<PackRecord>;
template class ListParse<ModuleRecord>;
template class ListParse<BannerRecord>;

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
