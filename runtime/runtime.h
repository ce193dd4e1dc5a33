// What the app runs on: the portable core (stage, time, slides, artwork) and the platform's
// parts, put together once by a backend and handed to the app as Runtime&.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/art/art_library.h"
#include "runtime/audio/audio.h"
#include "runtime/device/device.h"
#include "runtime/display/renderer.h"
#include "runtime/display/stage.h"
#include "runtime/display/tweener.h"
#include "runtime/http/http.h"
#include "runtime/picture/picture.h"
#include "runtime/store/store.h"
#include "runtime/text/text.h"
#include "runtime/webview/webview.h"

namespace rt {

// The platform's parts, filled in by a backend.
struct Platform {
  std::unique_ptr<Clock> clock;
  TextEnginePtr text;
  std::unique_ptr<PictureDecoder> pictures;
  std::unique_ptr<Http> http;
  std::unique_ptr<Audio> audio;
  std::unique_ptr<WebView> webView;
  std::unique_ptr<Device> device;
  std::unique_ptr<StoreOpener> stores;
  std::unique_ptr<Renderer> renderer;  // may be null: nothing is drawn
  std::string assetDir;                // holds art/, sounds/, tutorial/ ...
};

class Runtime {
 public:
  // Every part but the renderer must be there (std::invalid_argument otherwise). The stage
  // takes the device's screen size and follows its turns; the artwork library is read from
  // assetDir/art.
  explicit Runtime(Platform platform);
  ~Runtime();

  Stage& stage() { return *stage_; }
  Scheduler& scheduler() { return *scheduler_; }
  const std::shared_ptr<Scheduler>& schedulerPtr() { return scheduler_; }
  Tweener& tweens() { return *tweens_; }
  const ArtLibrary& art() const { return *art_; }
  const TextEnginePtr& textEngine() const { return platform_.text; }
  const PictureDecoder& pictures() const { return *platform_.pictures; }
  Http& http() { return *platform_.http; }
  Audio& audio() { return *platform_.audio; }
  WebView& webView() { return *platform_.webView; }
  Device& device() { return *platform_.device; }
  StoreOpener& stores() { return *platform_.stores; }
  Renderer* renderer() { return platform_.renderer.get(); }
  const std::string& assetDir() const { return platform_.assetDir; }
  double now() const { return platform_.clock->nowMs(); }

  // One turn of the main loop after the backend has delivered its input events: http
  // completions, due timers and delayed calls, stream decoding, and a display refresh when
  // one is due and wanted (clips, per-refresh callbacks, slides), which draws only when
  // something that shows has changed. Returns true when it refreshed the display.
  bool tick();
  // When the next refresh or timer is due. Refreshes are due only while something wants them
  // (a change to show, a slide, a playing clip, a per-refresh callback): a still screen sleeps
  // until its next timer or input.
  double nextWakeMs() const;
  // Frames drawn so far: refreshes that found something changed (and drew it when there is a
  // renderer).
  std::uint64_t framesDrawn() const { return framesDrawn_; }

 private:
  Platform platform_;
  std::shared_ptr<Stage> stage_;
  std::shared_ptr<Scheduler> scheduler_;
  std::unique_ptr<Tweener> tweens_;
  std::unique_ptr<ArtLibrary> art_;
  double firstFrameMs_ = 0;
  bool refreshWanted() const;
  void keepBeat(double now);
  std::uint64_t framesDone_ = 0;
  std::uint64_t framesDrawn_ = 0;
  bool clipsPlaying_ = false;
  double nextFrameMs_ = 0;
};

}  // namespace rt
