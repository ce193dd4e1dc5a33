/*
 * Turns SVG files into straight-alpha pictures: librsvg parses the file and draws it on a cairo
 * surface, whose premultiplied pixels are then converted one by one. rasterizeSvg does this once
 * and keeps nothing. SvgCache keeps the parsed documents for its whole life and the rasters by
 * size, so a new size costs a drawing but no parsing; its owner calls endFrame after each frame to
 * age the rasters.
 */
#include "runtime/sdl/svg_raster.h"

#include <algorithm>
#include <iostream>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "runtime/sdl/frame_cache.h"

namespace rt::sdl {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Rounds to nearest, and a must not be 0: channel 64 at alpha 128 gives (16320 + 64) / 128 = 128.
std::uint32_t unpremultiplyChannel(std::uint32_t c, std::uint32_t a) { return (c * 255 + a / 2) / a; }

PicturePtr drawDocument(RsvgHandle* handle, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  Context cr(cairo_create(surface.get()));
  RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  GError* error = nullptr;
  bool ok = rsvg_handle_render_document(handle, cr.get(), &viewport, &error);
  if (error) g_error_free(error);
  if (!ok) return nullptr;
  // Cairo may still hold drawing back; the pixels may be read directly only after a flush.
  cairo_surface_flush(surface.get());

  auto picture = std::make_shared<Picture>();
  picture->width = width;
  picture->height = height;
  picture->pixels.resize(static_cast<std::size_t>(width) * height);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    // The stride counts bytes and may exceed width * 4, so each row is located by it and not by
    // the width.
    auto row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) picture->pixels[static_cast<std::size_t>(y) * width + x] = unpremultiply(row[x]);
  }
  return picture;
}

// The caller owns the returned reference; it is null when the file could not be read.
RsvgHandle* openDocument(const std::string& file) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &error);
  if (error) {
    std::cerr << "tonvika: cannot read artwork " << file << ": " << error->message << '\n';
    g_error_free(error);
  }
  return handle;
}

}  // namespace

std::uint32_t unpremultiply(std::uint32_t p) {
  std::uint32_t a = p >> 24;
  if (a == 0) return 0;
  if (a == 255) return p;
  std::uint32_t r = unpremultiplyChannel((p >> 16) & 0xFF, a);
  std::uint32_t g = unpremultiplyChannel((p >> 8) & 0xFF, a);
  std::uint32_t b = unpremultiplyChannel(p & 0xFF, a);
  // A channel larger than its alpha would come out above 255 and spill into the next channel,
  // hence the limit.
  return (a << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

PicturePtr rasterizeSvg(const std::string& file, int width, int height) {
  RsvgHandle* handle = openDocument(file);
  if (!handle) return nullptr;
  PicturePtr picture = drawDocument(handle, width, height);
  g_object_unref(handle);
  return picture;
}

// g_object_unref does not accept null, but unique_ptr skips its deleter for a null handle, so the
// entries of unreadable files are fine.
void SvgCache::HandleDeleter::operator()(RsvgHandle* h) const { g_object_unref(h); }

SvgCache::SvgCache(std::string artDir, int keepFrames) : artDir_(std::move(artDir)), keepFrames_(keepFrames) {}
SvgCache::~SvgCache() = default;

RsvgHandle* SvgCache::document(const std::string& path) {
  auto it = documents_.find(path);
  // A failed read is stored as a null handle too, so the file is not tried again while the cache
  // lives.
  if (it == documents_.end()) it = documents_.emplace(path, Handle(openDocument(artDir_ + "/" + path))).first;
  return it->second.get();
}

PicturePtr SvgCache::picture(const std::string& path, int width, int height) {
  auto key = std::make_tuple(path, width, height);
  auto it = rasters_.find(key);
  if (it == rasters_.end()) {
    RsvgHandle* handle = document(path);
    if (!handle) return nullptr;
    // A null result, as for a size of 0, is cached like a picture and not drawn again until it
    // goes stale.
    it = rasters_.emplace(key, Raster{drawDocument(handle, width, height), 0}).first;
  }
  it->second.lastUsed = frame_;
  return it->second.picture;
}

void SvgCache::endFrame() {
  // Counted up first, so a raster used in the frame just ended is already one frame old when
  // dropStale looks at it.
  ++frame_;
  dropStale(rasters_, frame_, keepFrames_);
}

}  // namespace rt::sdl
