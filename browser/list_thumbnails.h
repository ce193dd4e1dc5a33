// The thumbnails of a chained list's items. A thumbnail is decoded when it arrives (its size
// goes into its item's place) and then kept as the bytes it came in; only the items near the
// visible part of the list hold their decoded picture, so memory follows the screen and not
// the length of the list. Bytes past a budget are not kept: such a thumbnail is fetched again
// when its item comes near.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace tonvika {

class ListThumbnails {
 public:
  // How far past the visible part pictures stay decoded, in visible heights on each side.
  static constexpr double kNearScreens = 1;
  static constexpr std::size_t kKeptBytes = std::size_t{32} << 20;

  // `byteBudget`: how many bytes of thumbnails are kept in all.
  explicit ListThumbnails(rt::Runtime& runtime, std::size_t byteBudget = kKeptBytes);
  ListThumbnails(const ListThumbnails&) = delete;
  ListThumbnails& operator=(const ListThumbnails&) = delete;
  ~ListThumbnails();

  // Puts the picture in `bytes` into `item` at (0, y), at its own pixel size; false, and
  // nothing put, when the bytes are no picture.
  bool add(rt::MovieClip& item, double y, const std::string& url, std::string bytes);
  // The place in the list of the item last added to, once it is laid out.
  void placeLast(double top, double bottom);
  // Every thumbnail goes, and the fetches still under way with them.
  void clear();

  // Decodes the thumbnails of the items near the visible part [top, bottom] of the list,
  // nearest first, within a few milliseconds of work, and lets go of the others' pictures.
  // True when some near thumbnail is still to decode.
  bool keepNear(double top, double bottom);

  std::size_t decodedCount() const { return decoded_.size(); }

 private:
  struct Entry;
  bool show(std::size_t entry, std::string_view bytes);
  void refetch(std::size_t entry);
  void dropFarFrom(double nearTop, double nearBottom);

  rt::Runtime& runtime_;
  const std::size_t byteBudget_;
  std::vector<Entry> entries_;        // in the order of the items, so in the order of their tops
  std::vector<std::size_t> decoded_;  // the entries that hold their picture
  std::size_t keptBytes_ = 0;
};

}  // namespace tonvika
