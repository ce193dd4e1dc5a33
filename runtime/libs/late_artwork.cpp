#include "runtime/libs/late_artwork.h"

#include "runtime/libs/artwork_module.h"

namespace rt::libs {
namespace {

using OpenDocument = decltype(&tonvika_open_svg_document);

#ifdef TONVIKA_ARTWORK_LINKED
OpenDocument openDocument() { return &tonvika_open_svg_document; }
#else
// Loaded once per process, by whichever thread first wants it; a failed load is tried again by
// the next.
OpenDocument openDocument() {
  static const OpenDocument loaded = lateModuleEntry<OpenDocument>(
      openLateModule(TONVIKA_ARTWORK_MODULE_INSTALLED, TONVIKA_ARTWORK_MODULE),
      "tonvika_open_svg_document");
  return loaded;
}
#endif

}  // namespace

std::unique_ptr<SvgDocument> openLateSvgDocument(const std::string& file) {
  return std::unique_ptr<SvgDocument>(openDocument()(file));
}

std::future<void> loadArtworkAhead() {
  return std::async(std::launch::async, [] {
    try {
      openDocument();
    } catch (const std::exception&) {
      // The first document opened loads it again and says why it cannot.
    }
  });
}

}  // namespace rt::libs
