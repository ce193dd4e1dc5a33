#include "runtime/libs/svg_cache.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "runtime/libs/frame_cache.h"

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

std::uint32_t unpremultiplyChannel(std::uint32_t c, std::uint32_t a) {
  return (c * 255 + a / 2) / a;
}

PicturePtr drawDocument(RsvgHandle* handle, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  Context cr(cairo_create(surface.get()));
  RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  GError* error = nullptr;
  bool ok = rsvg_handle_render_document(handle, cr.get(), &viewport, &error);
  if (error) g_error_free(error);
  if (!ok) return nullptr;
  cairo_surface_flush(surface.get());

  auto picture = std::make_shared<Picture>();
  picture->width = width;
  picture->height = height;
  picture->pixels.resize(static_cast<std::size_t>(width) * height);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    auto row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x)
      picture->pixels[static_cast<std::size_t>(y) * width + x] = unpremultiply(row[x]);
  }
  return picture;
}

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
  return (a << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

PicturePtr rasterizeSvg(const std::string& file, int width, int height) {
  RsvgHandle* handle = openDocument(file);
  if (!handle) return nullptr;
  PicturePtr picture = drawDocument(handle, width, height);
  g_object_unref(handle);
  return picture;
}

// Draws the rasters asked for, most urgent first, on its own thread. Documents are parsed
// once per file and used on this thread only.
class SvgCache::Worker {
 public:
  explicit Worker(std::string artDir) : artDir_(std::move(artDir)), thread_([this] { run(); }) {}
  ~Worker() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues the raster; an urgent one (a frame waits for it) goes first.
  void ask(const Key& key, bool urgent) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (inHand_ && *inHand_ == key) return;
      auto queued = std::find(queue_.begin(), queue_.end(), key);
      if (queued != queue_.end()) {
        if (!urgent) return;
        queue_.erase(queued);
      }
      if (urgent)
        queue_.push_front(key);
      else
        queue_.push_back(key);
    }
    changed_.notify_all();
  }
  // Waits until the worker has drawn the raster (asked for before) and takes it.
  PicturePtr await(const Key& key) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return drawn_.count(key) != 0; });
    PicturePtr picture = std::move(drawn_[key]);
    drawn_.erase(key);
    return picture;
  }
  std::map<Key, PicturePtr> takeDrawn() {
    std::lock_guard<std::mutex> hold(mutex_);
    return std::exchange(drawn_, {});
  }

 private:
  struct HandleDeleter {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
  };
  using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;

  void run() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      changed_.wait(hold, [this] { return quit_ || !queue_.empty(); });
      if (quit_) return;
      inHand_ = queue_.front();
      queue_.pop_front();
      hold.unlock();
      PicturePtr picture = draw(*inHand_);
      hold.lock();
      drawn_[*inHand_] = std::move(picture);
      inHand_.reset();
      changed_.notify_all();
    }
  }
  PicturePtr draw(const Key& key) {
    const auto& [path, width, height] = key;
    auto it = documents_.find(path);
    if (it == documents_.end())
      it = documents_.emplace(path, Handle(openDocument(artDir_ + "/" + path))).first;
    return it->second ? drawDocument(it->second.get(), width, height) : nullptr;
  }

  std::string artDir_;
  std::map<std::string, Handle> documents_;  // the worker's thread only; null: unreadable
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Key> queue_;
  std::map<Key, PicturePtr> drawn_;  // drawn and not yet taken
  std::optional<Key> inHand_;        // being drawn
  bool quit_ = false;
  std::thread thread_;  // last: it starts once everything above is ready
};

SvgCache::SvgCache(std::string artDir, int keepFrames)
    : keepFrames_(keepFrames), worker_(std::make_unique<Worker>(std::move(artDir))) {}
SvgCache::~SvgCache() = default;

PicturePtr SvgCache::picture(const std::string& path, int width, int height) {
  Key key{path, width, height};
  auto it = rasters_.find(key);
  if (it == rasters_.end()) {
    it = rasters_.emplace(key, Raster{}).first;
    worker_->ask(key, true);
  } else if (!it->second.drawn) {
    worker_->ask(key, true);  // prepared, and now a frame waits for it
  }
  Raster& raster = it->second;
  if (!raster.drawn) {
    raster.picture = worker_->await(key);
    raster.drawn = true;
  }
  raster.lastUsed = frame_;
  return raster.picture;
}

void SvgCache::prepare(const std::string& path, int width, int height) {
  Key key{path, width, height};
  auto [it, added] = rasters_.try_emplace(key);
  it->second.lastUsed = frame_;
  if (added) worker_->ask(key, false);
}

void SvgCache::takeDrawn() {
  for (auto& [key, picture] : worker_->takeDrawn()) {
    auto it = rasters_.find(key);
    if (it == rasters_.end() || it->second.drawn) continue;
    it->second.picture = std::move(picture);
    it->second.drawn = true;
  }
}

void SvgCache::endFrame() {
  ++frame_;
  takeDrawn();
  dropStale(rasters_, frame_, keepFrames_);
}

}  // namespace rt::libs
