/*
 * Puts together the lists for the three tabs. Each maker fills a ListSettings, pairs a thumbnail
 * function with a function that writes a record into its item, and sends the list's request before
 * returning, so the caller receives ownership of a list that has already been asked for. Videos
 * and testimonials share the record type, the item symbol and the filling code, and differ in
 * element names, scroller flag, visible height and URLs. Packs have a record type and item of
 * their own.
 */
#include "browser/tab_lists.h"

#include <vector>

#include "shell/date_text.h"
#include "shell/elements.h"

namespace tonvika {

namespace {

constexpr rt::Color kMarkerColour = 0x00CCFF;

void fillVideoItem(rt::MovieClip& item, const net::VideoRecord& record, const AppState& state) {
  element<rt::TextField>(item, "listas_video_tit").setText(record.titulo);
  element<rt::TextField>(item, "listas_video_desc").setText(record.descricao);
  // Serves testimonials as well as videos. The glow set here stays until
  // VideoPage::onPress_btVideoUp removes it from the same arrow when the item is opened.
  if (isLaterThanPreviousStart(record.data, state.cookie_dt_ultimo_acesso))
    element(item, "listas_video_seta").setGlow(newMarker());
  element<rt::TextField>(item, "listas_video_dt").setText(dayMonthYear(record.data));
}

void fillPackItem(rt::MovieClip& item, const net::PackRecord& record, const AppState&) {
  element<rt::TextField>(item, "listas_exercicio_comprados_tit").setText(record.pack);
  element<rt::TextField>(item, "listas_exercicio_comprados_desc").setText(record.descricao_modulos);
}

std::string videoThumbnail(const AppState& state, const net::VideoRecord& record) {
  return net::videoThumbnailUrl(state, record.nome_img);
}

std::string testimonialThumbnail(const AppState& state, const net::VideoRecord& record) {
  return net::testimonialThumbnailUrl(state, record.nome_img);
}

std::string packThumbnail(const AppState& state, const net::PackRecord& record) {
  return net::packThumbnailUrl(state, record.nome_img);
}

// Holds what the two video-type lists have in common. The flag is a pointer to member, so each
// list names its own AppState field without this function needing the state object. The tap
// tolerance keeps its ListSettings default, unlike in the pack list.
ListSettings videoSettings(std::string holder, std::string items, std::string panel,
                           std::string label, double AppState::*flag, double visibleHeight) {
  ListSettings s;
  s.holder = std::move(holder);
  s.itemContainer = std::move(items);
  s.loadingPanel = std::move(panel);
  s.label = std::move(label);
  s.itemSymbol = "listas_video_button_mc";
  s.scrollerFlag = flag;
  s.visibleHeight = visibleHeight;
  s.emptyText = kNoVideos;
  return s;
}

}  // namespace

rt::GlowFilter newMarker() { return {kMarkerColour, 0.6, 2, 2, 5, 15}; }

std::string dayMonthYear(const std::string& data) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // When no dash is left, start stays just past the last one, so the push after the loop takes the
  // tail. Text without a dash becomes a single part and comes back unchanged, and empty text gives
  // empty text.
  for (std::size_t dash; (dash = data.find('-', start)) != std::string::npos; start = dash + 1)
    parts.push_back(data.substr(start, dash - start));
  parts.push_back(data.substr(start));
  std::string out;
  // The slash depends on what has been written so far, not on the position: "2015-03-" splits into
  // "2015", "03" and "", and gives "03/2015" with no leading slash.
  for (auto part = parts.rbegin(); part != parts.rend(); ++part)
    out += (out.empty() ? "" : "/") + *part;
  return out;
}

std::unique_ptr<VideoList> makeVideoList(rt::Runtime& runtime, AppState& state,
                                         double visibleHeight) {
  auto list = std::make_unique<VideoList>(
      runtime, state,
      videoSettings("listas_videos", "videos_mc", "videos_load_error_mc", "label_videos_load_error",
                    &AppState::ref_Drag_videos, visibleHeight),
      ListKind<net::VideoRecord>{videoThumbnail, fillVideoItem});
  list->request(net::videoListUrl(state));
  return list;
}

std::unique_ptr<VideoList> makeTestimonialList(rt::Runtime& runtime, AppState& state,
                                               double visibleHeight) {
  auto list = std::make_unique<VideoList>(
      runtime, state,
      videoSettings("listas_transmissoes", "transmissoes_mc", "transmissoes_load_error_mc",
                    "label_transmissoes_load_error", &AppState::ref_Drag_transmissoes,
                    visibleHeight),
      ListKind<net::VideoRecord>{testimonialThumbnail, fillVideoItem});
  list->request(net::testimonialListUrl(state));
  return list;
}

std::unique_ptr<PackList> makePackList(rt::Runtime& runtime, AppState& state,
                                       double visibleHeight) {
  ListSettings s;
  s.holder = "listas_exerciciosComprados";
  s.itemContainer = "exercicios_comprados_mc";
  s.loadingPanel = "exercicios_load_error_comprados_mc";
  s.label = "label_exercicios_comprados_load_error";
  s.itemSymbol = "listas_exercicios_comprados_button_mc";
  // Set for this list alone; the other two tabs keep the default.
  s.tapTolerance = kPackTapTolerance;
  s.scrollerFlag = &AppState::ref_Drag_exercicios_comprados;
  s.visibleHeight = visibleHeight;
  s.emptyText = kNoPacks;
  auto list = std::make_unique<PackList>(runtime, state, std::move(s),
                                         ListKind<net::PackRecord>{packThumbnail, fillPackItem});
  list->request(net::packListUrl(state));
  return list;
}

}  // namespace tonvika
