// SVG artwork rasterised with librsvg + cairo at the size it is displayed, and cached.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "runtime/picture.h"

typedef struct _RsvgHandle RsvgHandle;

namespace rt::sdl {

// Cairo's ARGB32 pixel (premultiplied alpha) as a straight-alpha 0xAARRGGBB picture pixel.
// Drawing premultiplied colour as if it were straight darkens every soft edge.
std::uint32_t unpremultiply(std::uint32_t premultiplied);

// The whole SVG document drawn into width x height pixels (its aspect kept, centred, as
// the document's own preserveAspectRatio says); nullptr when the file is no readable SVG.
PicturePtr rasterizeSvg(const std::string& file, int width, int height);

// Parsed documents per file and rasters per (file, size). Rasters not asked for during
// `keepFrames` frames are dropped at endFrame(); a picture still held elsewhere stays valid.
class SvgCache {
 public:
  explicit SvgCache(std::string artDir, int keepFrames = 120);
  ~SvgCache();
  SvgCache(const SvgCache&) = delete;
  SvgCache& operator=(const SvgCache&) = delete;

  // `path` relative to the art folder; nullptr (and one line on stderr, once per file) for a
  // file that cannot be read.
  PicturePtr picture(const std::string& path, int width, int height);
  void endFrame();
  std::size_t size() const { return rasters_.size(); }

 private:
  struct HandleDeleter {
    void operator()(RsvgHandle* h) const;
  };
  using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;
  struct Raster {
    PicturePtr picture;
    std::uint64_t lastUsed = 0;
  };
  RsvgHandle* document(const std::string& path);

  std::string artDir_;
  int keepFrames_;
  std::uint64_t frame_ = 0;
  std::map<std::string, Handle> documents_;  // null handle: the file could not be read
  std::map<std::tuple<std::string, int, int>, Raster> rasters_;
};

}  // namespace rt::sdl
