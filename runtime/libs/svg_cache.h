// SVG artwork rasterised with librsvg + cairo (svg_document.h) at the size it is displayed, and
// cached.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "runtime/libs/svg_document.h"
#include "runtime/picture/picture.h"

namespace rt::libs {

// Rasters per (file, size), drawn by a worker thread of the cache's own (which alone parses
// and draws the documents). picture() hands over a raster, waiting for the worker when it is
// not drawn yet; prepare() only asks for it ahead, so that artwork a screen will show is ready
// before the frame that first shows it. Rasters neither asked for nor prepared during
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
  void prepare(const std::string& path, int width, int height);
  void endFrame();
  std::size_t size() const { return rasters_.size(); }

 private:
  using Key = std::tuple<std::string, int, int>;
  class Worker;
  struct Raster {
    PicturePtr picture;
    bool drawn = false;  // false: the worker has it in hand
    std::uint64_t lastUsed = 0;
  };
  void takeDrawn();

  int keepFrames_;
  std::uint64_t frame_ = 0;
  std::map<Key, Raster> rasters_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace rt::libs
