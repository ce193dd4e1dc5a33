// The content server's addresses, records and answer formats.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_state.h"

namespace tonvika::net {

// Fills the five path_ bases of AppState from path_server (which ends in "/").
void setServerBases(AppState& state, const std::string& pathServer);

// Request addresses. Values taken from records are percent-encoded as query values, so the
// server receives exactly the field's text ("Ação & Cia" stays one value); file names are
// percent-encoded as path pieces in the same way. An empty file name, or one with a "." or
// ".." segment, gives an empty address, which every Http fails without asking the server: the
// file is refused, as one that cannot be fetched.
std::string versionRequestUrl(const AppState& s);
std::string bannerListUrl(const AppState& s);
std::string videoListUrl(const AppState& s);
std::string videoAudioListUrl(const AppState& s, const std::string& videoUrlField);
std::string testimonialListUrl(const AppState& s);
std::string packListUrl(const AppState& s);
std::string moduleListUrl(const AppState& s, const std::string& packName);
std::string exerciseListUrl(const AppState& s, const std::string& moduleName);

std::string videoThumbnailUrl(const AppState& s, const std::string& nome_img);
std::string testimonialThumbnailUrl(const AppState& s, const std::string& nome_img);
std::string packThumbnailUrl(const AppState& s, const std::string& nome_img);
std::string bannerPictureUrl(const AppState& s, const std::string& nome_img);
std::string videoAudioUrl(const AppState& s, const std::string& nome_arquivo);
std::string exerciseAudioUrl(const AppState& s, const std::string& nome_arquivo);

// Records: every field as text (missing: empty; a number or true/false: its text; null, an
// object or a list: empty).
struct VideoRecord {  // also the testimonial record
  std::string titulo, descricao, data, texto, url, nome_img;
};
struct AudioRecord {  // video-audio and exercise records
  std::string titulo, descricao, nome_arquivo;
};
struct PackRecord {
  std::string pack, descricao_modulos, nome_img;
};
struct ModuleRecord {
  std::string modulo, descricao, id_video;
};
struct BannerRecord {
  std::string nome_img, chamada, titulo, descricao, link;
};

// A list answer is Records when it is a JSON array; an element that is no object reads as a
// record with every field empty, so records[i] is always the array's element i.
enum class ListStatus { Records, NotJson, NotArray };
// No list shows more records than this; an answer's further elements are counted, not read.
inline constexpr std::size_t kMaxListRecords = 2000;
template <class Record>
struct ListAnswer {
  ListStatus status = ListStatus::NotJson;
  std::vector<Record> records;  // the array's first kMaxListRecords elements
  std::size_t total = 0;        // the array's length
};

// Each reads the whole answer at once.
ListAnswer<VideoRecord> readVideoList(std::string_view body);
ListAnswer<AudioRecord> readAudioList(std::string_view body);
ListAnswer<PackRecord> readPackList(std::string_view body);
ListAnswer<ModuleRecord> readModuleList(std::string_view body);
ListAnswer<BannerRecord> readBannerList(std::string_view body);

// A list answer read a slice at a time, so that a long one spreads over several turns of the
// loop instead of holding one of them. A slice is about sliceBytes of the answer's text, cut
// after a whole element of its array; its answer is the one the answer read whole gives,
// status, records and total alike.
// What one turn of the main loop gives to reading a list answer: a frame waits on it no longer.
inline constexpr double kListReadMsPerTurn = 2;
template <class Record>
class ListParse {
 public:
  static constexpr std::size_t kSliceBytes = 16 * 1024;

  explicit ListParse(std::string body, std::size_t sliceBytes = kSliceBytes);
  ListParse(ListParse&&) noexcept;
  ListParse& operator=(ListParse&&) noexcept;
  ~ListParse();

  bool done() const;
  // Reads the next slice; true once the whole answer is read.
  bool readSlice();
  // Reads slices for about ms of time, at least one; true once the whole answer is read.
  bool readFor(double ms);
  // The answer, once done.
  ListAnswer<Record> take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// URL-encoded variables (the version and mail-register answers); a name given twice keeps
// its last value, and values are taken exactly as decoded (no trimming).
using Variables = std::map<std::string, std::string>;
Variables decodeVariables(std::string_view body);

// The version answer. Sver is compared as text, blanks and all; Surl comes without the blanks
// and line breaks around it, which server scripts often leave at the end of their output.
struct VersionAnswer {
  std::string Sver;
  std::string Surl;
};
VersionAnswer readVersionAnswer(std::string_view body);

}  // namespace tonvika::net
