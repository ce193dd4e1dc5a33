/*
 * Parses an SVG file with librsvg and rasterises it through cairo into straight-alpha pictures.
 * The document keeps its parsed handle until it is destroyed, so one parse serves draws at many
 * sizes. Each draw renders into a fresh surface and copies the pixels out, so a picture outlives
 * both the surface and the document.
 */
#include "runtime/libs/svg_document.h"

#include <iostream>

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace rt::libs {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

class RsvgDocument final : public SvgDocument {
 public:
  // Takes over the caller's reference to the handle, which must not be null; the destructor gives
  // it back.
  explicit RsvgDocument(RsvgHandle* handle) : handle_(handle) {}
  ~RsvgDocument() override { g_object_unref(handle_); }
  RsvgDocument(const RsvgDocument&) = delete;
  RsvgDocument& operator=(const RsvgDocument&) = delete;

  PicturePtr draw(int width, int height) const override {
    if (width <= 0 || height <= 0) return nullptr;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    Context cr(cairo_create(surface.get()));
    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    GError* error = nullptr;
    bool ok = rsvg_handle_render_document(handle_, cr.get(), &viewport, &error);
    if (error) g_error_free(error);
    if (!ok) return nullptr;
    // Finishes pending drawing, since the loop below reads the surface's memory directly.
    cairo_surface_flush(surface.get());

    auto picture = std::make_shared<Picture>();
    picture->width = width;
    picture->height = height;
    picture->pixels.resize(static_cast<std::size_t>(width) * height);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
      // Source rows start stride bytes apart, while the picture's rows are packed: at width 10,
      // pixel (3, 2) goes to index 23.
      auto row =
          reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < width; ++x)
        picture->pixels[static_cast<std::size_t>(y) * width + x] = unpremultiply(row[x]);
    }
    return picture;
  }

 private:
  RsvgHandle* handle_;
};

}  // namespace

std::unique_ptr<SvgDocument> openSvgDocument(const std::string& file) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &error);
  if (error) {
    std::cerr << "tonvika: cannot read artwork " << file << ": " << error->message << '\n';
    g_error_free(error);
  }
  if (!handle) return nullptr;
  return std::make_unique<RsvgDocument>(handle);
}

}  // namespace rt::libs
