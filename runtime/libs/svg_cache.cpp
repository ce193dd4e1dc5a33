#include "runtime/libs/svg_cache.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "runtime/libs/frame_cache.h"
#include "runtime/libs/late_artwork.h"

namespace rt::libs {
namespace {

// A document that cannot be read, or whose module cannot be loaded, is said once.
std::unique_ptr<SvgDocument> openDocument(const std::string& file) {
  try {
    return openLateSvgDocument(file);
  } catch (const std::exception& e) {
    std::cerr << "tonvika: cannot read artwork " << file << ": " << e.what() << '\n';
    return nullptr;
  }
}

}  // namespace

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
      it = documents_.emplace(path, openDocument(artDir_ + "/" + path)).first;
    return it->second ? it->second->draw(width, height) : nullptr;
  }

  std::string artDir_;
  std::map<std::string, std::unique_ptr<SvgDocument>>
      documents_;  // the worker's thread only; null: unreadable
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
