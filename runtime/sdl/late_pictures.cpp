/*
 * Forwards picture decoding and PNG writing through a table of two function pointers, filled at
 * link time or from a module opened on first use. Both public functions fetch that table inside
 * their try block, so an exception from loading ends there as an empty picture or false.
 */
#include "runtime/sdl/late_pictures.h"

#include <iostream>
#include <stdexcept>

#include "runtime/sdl/picture_module.h"

namespace rt::sdl {
namespace {

// The types come from the declarations in picture_module.h, so the pointers follow any change of
// signature there.
struct Entries {
  decltype(&tonvika_decode_picture) decode;
  decltype(&tonvika_write_picture_png) writePng;
};

#ifdef TONVIKA_PICTURES_LINKED
const Entries& entries() {
  static const Entries linked{&tonvika_decode_picture, &tonvika_write_picture_png};
  return linked;
}
#else
Entries load() {
  void* module = libs::openLateModule(TONVIKA_PICTURES_MODULE_INSTALLED, TONVIKA_PICTURES_MODULE);
  return {
      libs::lateModuleEntry<decltype(&tonvika_decode_picture)>(module, "tonvika_decode_picture"),
      libs::lateModuleEntry<decltype(&tonvika_write_picture_png)>(module,
                                                                  "tonvika_write_picture_png")};
}

// Loaded once per process, by whichever thread first wants it; a failed load is tried again by
// the next.
const Entries& entries() {
  static const Entries loaded = load();
  return loaded;
}
#endif

}  // namespace

PicturePtr LatePictureDecoder::decode(std::string_view bytes) const {
  PicturePtr picture;
  try {
    entries().decode(bytes, picture);
  } catch (const std::exception& e) {
    // The flag belongs to this decoder: a second decoder reports again, while later exceptions
    // here, from loading or decoding, pass silently.
    if (!said_) std::cerr << "tonvika: cannot decode pictures: " << e.what() << '\n';
    said_ = true;
  }
  return picture;
}

bool writeLatePicturePng(const Picture& picture, const std::string& path) {
  try {
    return entries().writePng(picture, path);
  } catch (const std::exception& e) {
    std::cerr << "tonvika: cannot write " << path << ": " << e.what() << '\n';
    return false;
  }
}

}  // namespace rt::sdl
