// The lists of the three tabs: lesson videos, testimonials (the same item) and the library's
// packs. Each is a chained list; their settings and how an item shows its record.
#pragma once

#include <memory>
#include <string>

#include "net/api.h"

#include "browser/remote_list.h"

namespace tonvika {

using VideoList = RecordList<net::VideoRecord>;  // also the testimonials
using PackList = RecordList<net::PackRecord>;

inline constexpr const char* kNoVideos = "Nenhum Video Encontrado! \nNovos Videos em breve.";
inline constexpr const char* kNoPacks = "Nenhum Pacote Encontrado!";
inline constexpr int kPackTapTolerance = 20;

// The new marker on an item's arrow.
rt::GlowFilter newMarker();

// "2015-03-07" as "07/03/2015": the parts of the date in reverse order, digits as they are.
std::string dayMonthYear(const std::string& data);

// The visible heights are those of the tabs' scrollers, in screen pixels.
std::unique_ptr<VideoList> makeVideoList(rt::Runtime& runtime, AppState& state,
                                         double visibleHeight);
std::unique_ptr<VideoList> makeTestimonialList(rt::Runtime& runtime, AppState& state,
                                               double visibleHeight);
std::unique_ptr<PackList> makePackList(rt::Runtime& runtime, AppState& state, double visibleHeight);

}  // namespace tonvika
