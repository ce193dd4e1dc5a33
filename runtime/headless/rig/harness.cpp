/*
 * Builds a runtime from fakes and real parts, and drives it in virtual time. The constructor keeps
 * a plain pointer to each fake before handing its ownership to the runtime, so that tests can
 * reach the fakes afterwards. advance() is the engine of it all: it jumps the clock from one wake
 * time to the next, pulls the audio due by then and runs a turn of the main loop. Touches, keys
 * and the wheel go straight to the stage, and just drag() advances time itself.
 */
#include "runtime/headless/rig/harness.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "runtime/display/inspect.h"
#include "runtime/headless/virtual_audio_device.h"
#include "runtime/libs/sqlite_store.h"
#include "runtime/sdl/sdl_picture_decoder.h"
#include "runtime/sdl/ttf_text.h"

#include "tonvika_settings.h"

namespace rt::headless {

namespace {

// A callback chain that keeps scheduling itself at the same instant would never let virtual
// time move on; this many turns without progress is such a fault in the code under test.
constexpr int kMaxTurnsAtOneInstant = 100000;

// A folder of the harness's own for its stores, removed with it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tonvika-harness-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("no temporary folder for the harness's stores");
    path_ = pattern;
  }
  ~TempFolder() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, while the other owner may still use it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

struct Harness::Impl {
  // The test's folder, or one made for this harness (declared first: it outlives the runtime).
  std::string storeDir(const std::string& given) {
    if (!given.empty()) return given;
    temp = std::make_unique<TempFolder>();
    return temp->path();
  }
  std::unique_ptr<TempFolder> temp;
  // These pointers own nothing: the objects go to the runtime through the Platform, so they must
  // not be used once it is gone.
  VirtualClock* clock = nullptr;
  FakeHttp* http = nullptr;
  FakeDevice* device = nullptr;
  FakeWebView* webView = nullptr;
  FakeMidiInput* midi = nullptr;
  VirtualAudioDevice* audioDevice = nullptr;
  VirtualAudioInput* microphone = nullptr;
  std::unique_ptr<Runtime> runtime;

  // The audio device keeps pace with virtual time: every whole buffer due by now is pulled.
  void pullAudioUpTo(double ms) {
    // At 48000 Hz, 10 ms makes 480 frames due: one buffer of 256 is pulled, and the second waits
    // because it would reach 512.
    const auto due = static_cast<std::int64_t>(ms * audioDevice->sampleRate() / 1000);
    while (audioDevice->framesPulled() + audioDevice->bufferFrames() <= due) audioDevice->pull();
  }
};

Harness::Harness(Options options) : impl_(std::make_unique<Impl>()) {
  Platform p;
  auto clock = std::make_unique<VirtualClock>();
  auto http = std::make_unique<FakeHttp>();
  auto device = std::make_unique<FakeDevice>(options.width, options.height, options.today);
  auto webView = std::make_unique<FakeWebView>();
  impl_->clock = clock.get();
  impl_->http = http.get();
  impl_->device = device.get();
  impl_->webView = webView.get();
  auto midi = std::make_unique<FakeMidiInput>();
  impl_->midi = midi.get();
  p.midi = std::move(midi);
  // The microphone is built on the clock itself, so this must come before the clock is moved into
  // p. The move hands over the pointer and leaves the clock at the same address.
  auto microphone = std::make_unique<VirtualAudioInput>(*clock, options.microphoneRate);
  impl_->microphone = microphone.get();
  p.microphone = std::move(microphone);
  p.clock = std::move(clock);
  p.http = std::move(http);
  p.device = std::move(device);
  p.webView = std::move(webView);
  p.text = std::make_shared<sdl::TtfTextEngine>();
  p.pictures = std::make_unique<sdl::SdlPictureDecoder>();
  VirtualAudio audio = makeVirtualAudio();
  impl_->audioDevice = audio.device;
  p.audio = std::move(audio.engine);
  // An empty storeDir creates the temporary folder here, before the runtime exists.
  p.stores = std::make_unique<libs::SqliteStoreOpener>(impl_->storeDir(options.storeDir));
  p.assetDir = options.assetDir.empty() ? tonvika::settings::assetDir : options.assetDir;
  impl_->runtime = std::make_unique<Runtime>(std::move(p));
}

Harness::~Harness() = default;

Runtime& Harness::runtime() { return *impl_->runtime; }
Stage& Harness::stage() { return impl_->runtime->stage(); }
VirtualClock& Harness::clock() { return *impl_->clock; }
FakeHttp& Harness::http() { return *impl_->http; }
FakeDevice& Harness::device() { return *impl_->device; }
FakeWebView& Harness::webView() { return *impl_->webView; }
FakeMidiInput& Harness::midi() { return *impl_->midi; }
VirtualAudioDevice& Harness::audioDevice() { return *impl_->audioDevice; }
VirtualAudioInput& Harness::microphone() { return *impl_->microphone; }

void Harness::advance(double ms) {
  Runtime& rt = runtime();
  // A negative ms counts as 0, so time never runs backwards from here.
  const double end = clock().nowMs() + std::max(0.0, ms);
  int turnsHere = 0;
  double last = clock().nowMs();
  // A turn may schedule new wakes, so the next one is asked for afresh each time; a wake exactly
  // at end still runs in this loop.
  while (rt.nextWakeMs() <= end) {
    clock().setNow(rt.nextWakeMs());
    // Counts turns in a row at the same instant and starts again at 0 as soon as the clock has
    // moved.
    turnsHere = clock().nowMs() == last ? turnsHere + 1 : 0;
    last = clock().nowMs();
    if (turnsHere > kMaxTurnsAtOneInstant) throw std::runtime_error("virtual time cannot move on");
    impl_->pullAudioUpTo(last);
    rt.tick();
  }
  // No wake is left up to end, so the clock can jump there. The closing turn runs even when
  // nothing was due, which is what makes advance(0) useful.
  clock().setNow(end);
  impl_->pullAudioUpTo(end);
  rt.tick();
}

DisplayObject* Harness::find(const std::string& path) { return findPath(stage(), path); }

DisplayObject& Harness::get(const std::string& path) {
  DisplayObject* found = find(path);
  if (!found) throw std::out_of_range("no element " + path);
  return *found;
}

void Harness::touchDown(const std::string& path) { stage().touchDown(centreOnStage(get(path))); }
void Harness::touchUp(const std::string& path) { stage().touchUp(centreOnStage(get(path))); }

void Harness::tap(const std::string& path) {
  // The point is taken once, so the finger lifts where it landed even if the touch moves or
  // removes the element.
  Point at = centreOnStage(get(path));
  stage().touchDown(at);
  stage().touchUp(at);
}

void Harness::touchDownAt(double x, double y) { stage().touchDown({x, y}); }
void Harness::touchMoveTo(double x, double y) { stage().touchMove({x, y}); }
void Harness::touchUpAt(double x, double y) { stage().touchUp({x, y}); }

void Harness::drag(const std::string& path, double dx, double dy, double ms) {
  // Each step of the gesture calls back into advance(), so timers, audio and refreshes run while
  // the finger is down.
  rt::drag(stage(), centreOnStage(get(path)), {dx, dy}, std::max(0.0, ms),
           [this](double step) { advance(step); });
}

void Harness::wheel(double x, double y, double lines) { stage().wheel({x, y}, lines); }

void Harness::keyDown(int keyCode, std::uint32_t charCode) { stage().keyDown({keyCode, charCode}); }
void Harness::keyUp(int keyCode, std::uint32_t charCode) { stage().keyUp({keyCode, charCode}); }
void Harness::type(const std::string& utf8) { stage().textInput(utf8); }

void Harness::rotate(Orientation to) { device().rotate(to); }

}  // namespace rt::headless
