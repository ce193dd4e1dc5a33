#include "browser/list_thumbnails.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace tonvika {

namespace {

// Decoding a thumbnail takes about a millisecond; a frame spends at most this on them.
constexpr double kDecodeBudgetMs = 6;

}  // namespace

struct ListThumbnails::Entry {
  std::shared_ptr<rt::Bitmap> bitmap;  // in the item; its picture there only while near
  std::string url;                     // empty: not to be fetched again
  std::string bytes;                   // empty past the budget
  int width = 0, height = 0;
  double top = 0, bottom = 0;  // the item's place in the list
  rt::HttpRequest fetch;       // the thumbnail fetched again

  bool far(double nearTop, double nearBottom) const { return bottom < nearTop || top > nearBottom; }
};

ListThumbnails::ListThumbnails(rt::Runtime& runtime, std::size_t byteBudget)
    : runtime_(runtime), byteBudget_(byteBudget) {}

ListThumbnails::~ListThumbnails() = default;

// A clear box of the picture's size lies under it, so that the item keeps its size while its
// picture is let go.
bool ListThumbnails::add(rt::MovieClip& item, double y, const std::string& url, std::string bytes) {
  rt::PicturePtr picture = runtime_.pictures().decode(bytes);
  if (!picture) return false;
  Entry entry;
  entry.width = picture->width;
  entry.height = picture->height;
  auto box = std::make_shared<rt::Shape>();
  box->fillRect({0, 0, static_cast<double>(entry.width), static_cast<double>(entry.height)}, 0, 0);
  box->setY(y);
  item.addChild(box);
  entry.bitmap = std::make_shared<rt::Bitmap>(std::move(picture));
  entry.bitmap->setSmoothing(true);
  entry.bitmap->setY(y);
  item.addChild(entry.bitmap);
  entry.url = url;
  if (keptBytes_ + bytes.size() <= byteBudget_) {
    keptBytes_ += bytes.size();
    entry.bytes = std::move(bytes);
  }
  entries_.push_back(std::move(entry));
  decoded_.push_back(entries_.size() - 1);
  return true;
}

void ListThumbnails::placeLast(double top, double bottom) {
  entries_.back().top = top;
  entries_.back().bottom = bottom;
}

void ListThumbnails::clear() {
  entries_.clear();
  decoded_.clear();
  keptBytes_ = 0;
}

bool ListThumbnails::keepNear(double top, double bottom) {
  const double margin = (bottom - top) * kNearScreens;
  const double nearTop = top - margin, nearBottom = bottom + margin;
  dropFarFrom(nearTop, nearBottom);

  auto first = std::lower_bound(entries_.begin(), entries_.end(), nearTop,
                                [](const Entry& e, double y) { return e.bottom < y; });
  std::vector<std::size_t> missing;
  for (auto it = first; it != entries_.end() && it->top <= nearBottom; ++it)
    if (!it->bitmap->picture()) missing.push_back(static_cast<std::size_t>(it - entries_.begin()));
  auto distance = [&](std::size_t i) {
    return std::max({0.0, entries_[i].top - bottom, top - entries_[i].bottom});
  };
  std::stable_sort(missing.begin(), missing.end(),
                   [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (std::size_t i : missing) {
    if (std::chrono::duration<double, std::milli>(Clock::now() - start).count() > kDecodeBudgetMs)
      return true;
    if (entries_[i].bytes.empty()) {
      refetch(i);
    } else {
      show(i, entries_[i].bytes);
    }
  }
  return false;
}

// The picture comes back only as it first was: its item was laid out around it. Bytes that
// no longer make it are given up, and the item stays without its picture.
bool ListThumbnails::show(std::size_t i, std::string_view bytes) {
  Entry& entry = entries_[i];
  rt::PicturePtr picture = runtime_.pictures().decode(bytes);
  if (!picture || picture->width != entry.width || picture->height != entry.height) {
    keptBytes_ -= entry.bytes.size();
    std::string().swap(entry.bytes);
    entry.url.clear();
    return false;
  }
  entry.bitmap->setPicture(std::move(picture));
  decoded_.push_back(i);
  return true;
}

// One fetch at a time for an entry; one that fails leaves its item without its picture, as a
// thumbnail that could not be had in the first place.
void ListThumbnails::refetch(std::size_t i) {
  Entry& entry = entries_[i];
  if (entry.url.empty() || entry.fetch.pending()) return;
  rt::HttpCallbacks callbacks;
  callbacks.maxBytes = rt::kPictureAnswerLimit;
  callbacks.onComplete = [this, i](const rt::HttpResponse& response) {
    if (!show(i, response.body) || keptBytes_ + response.body.size() > byteBudget_) return;
    keptBytes_ += response.body.size();
    entries_[i].bytes = response.body;
  };
  callbacks.onFailure = [this, i](const rt::HttpFailure&) { entries_[i].url.clear(); };
  entry.fetch = runtime_.http().get(entry.url, std::move(callbacks));
}

void ListThumbnails::dropFarFrom(double nearTop, double nearBottom) {
  auto far = [&](std::size_t i) { return entries_[i].far(nearTop, nearBottom); };
  for (std::size_t i : decoded_)
    if (far(i)) entries_[i].bitmap->setPicture(nullptr);
  decoded_.erase(std::remove_if(decoded_.begin(), decoded_.end(), far), decoded_.end());
}

}  // namespace tonvika
