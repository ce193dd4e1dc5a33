/*
 * Runs the app in one SDL window: it builds the platform's parts, then loops over waiting,
 * handling input and drawing. makePlatform() comes before run(), because the loop works through
 * bare pointers to the device, web view and renderer that the returned Platform owns. Keys,
 * touches and wheel turns are offered to the web view first and reach the stage when it declines
 * them. A press can take a shorter way: an event watch hands it to the stage while SDL is still
 * queuing it, and the queued copy later carries that result through the normal handling.
 */
#include "runtime/sdl/desktop.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <utility>

#include <SDL.h>

#include "runtime/libs/late_backends.h"
#include "runtime/libs/local_time.h"
#include "runtime/sdl/key_mapping.h"
#include "runtime/sdl/late_pictures.h"
#include "runtime/sdl/loop_wait.h"
#include "runtime/sdl/screen_fit.h"
#include "runtime/sdl/sdl_device.h"
#include "runtime/sdl/sdl_renderer.h"
#include "runtime/sdl/ttf_text.h"
#include "runtime/time/steady_clock.h"
#include "runtime/webkit/webkit_page.h"
#include "runtime/webkit/webkit_webview.h"

#include "tonvika_settings.h"

namespace rt::sdl {
namespace {

// tonvika-DATE-TIME.png, or with -2, -3 ... where shots of the same second already are.
std::string freeScreenshotPath(const std::string& dir) {
  std::string stem = dir + "/tonvika-" + libs::localTimestamp();
  std::string path = stem + ".png";
  for (int n = 2; std::filesystem::exists(path); ++n)
    path = stem + "-" + std::to_string(n) + ".png";
  return path;
}

// The display's area left free by panels and docks; empty when SDL cannot tell.
Rect usableArea(int display) {
  // SDL_GetWindowDisplayIndex gives a negative index when it fails, which ends in the same empty
  // area.
  SDL_Rect area{};
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0) return {};
  return {double(area.x), double(area.y), double(area.w), double(area.h)};
}

// The desktop's own keys, which never reach the app's stage.
bool desktopKey(const SDL_Keysym& key) {
  // Other modifiers do not matter, so Ctrl+Shift+R matches too; handleKey must catch the same
  // keys, or they would be kept from running ahead for nothing.
  return ((key.mod & KMOD_CTRL) != 0 && key.scancode == SDL_SCANCODE_R) ||
         key.scancode == SDL_SCANCODE_F12;
}

// Touch screens send finger events and SDL adds mouse events for them: those are skipped.
bool leftButtonDown(const SDL_Event& e) {
  return e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT &&
         e.button.which != SDL_TOUCH_MOUSEID;
}

// Whether two events are one press: SDL queues a copy of the event its watch saw.
bool samePress(const SDL_Event& a, const SDL_Event& b) {
  // Time alone does not identify a press: two keys can go down in the same millisecond, so the
  // window and the key, position or finger are compared as well.
  if (a.type != b.type || a.common.timestamp != b.common.timestamp) return false;
  switch (a.type) {
    case SDL_KEYDOWN:
      return a.key.windowID == b.key.windowID && a.key.keysym.scancode == b.key.keysym.scancode;
    case SDL_MOUSEBUTTONDOWN:
      return a.button.windowID == b.button.windowID && a.button.x == b.button.x &&
             a.button.y == b.button.y;
    case SDL_FINGERDOWN:
      return a.tfinger.touchId == b.tfinger.touchId && a.tfinger.fingerId == b.tfinger.fingerId;
    default: return false;
  }
}

}  // namespace

// The one press handed to the stage before its turn, kept until takeAhead() looks for its queued
// copy. The other two fields mean something only while waiting is true, and no second press runs
// ahead during that time.
struct Desktop::PressAhead {
  bool waiting = false;
  SDL_Event event{};
  int pressed = PressRegions::kNoTarget;
};

void Desktop::WindowDeleter::operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }

Desktop::Desktop(DesktopOptions options)
    : options_(std::move(options)), ahead_(std::make_unique<PressAhead>()) {
  if (options_.assetDir.empty()) options_.assetDir = tonvika::settings::assetDir;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("cannot start SDL video: ") + SDL_GetError());
  // No window exists yet to ask for its display, so the first display sets the place.
  Rect place =
      placeWindow(options_.screenWidth, options_.screenHeight, options_.zoom, usableArea(0));
  window_.reset(SDL_CreateWindow(options_.title.c_str(), int(place.x), int(place.y),
                                 int(place.width), int(place.height), SDL_WINDOW_RESIZABLE));
  if (!window_) {
    // The message is copied before SDL shuts down, which could replace it. The shutdown is needed
    // here because a constructor that throws never reaches its destructor.
    std::string error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw std::runtime_error("cannot open the window: " + error);
  }
  wakeEvent_ = SDL_RegisterEvents(1);
  wait_ = std::make_unique<LoopWait>(window_.get());
}

void Desktop::post(const SDL_Event& event) { wait_->post(event); }

std::function<void()> Desktop::waker() const {
  // The function holds a bare pointer to the LoopWait, so whoever keeps it must stop calling it
  // before this Desktop is destroyed.
  return [wait = wait_.get(), type = wakeEvent_] {
    SDL_Event event{};
    event.type = type;
    wait->post(event);
  };
}

Desktop::~Desktop() {
  // The wait was built on the window and goes first; the window needs SDL's video to be destroyed,
  // so SDL goes last.
  wait_.reset();
  window_.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

Platform Desktop::makePlatform() {
  // device_ doubles as the mark that the platform was made.
  if (device_) throw std::logic_error("Desktop::makePlatform is called once");
  Platform platform;
  platform.clock = std::make_unique<SteadyClock>();
  platform.text = std::make_shared<TtfTextEngine>();
  platform.pictures = std::make_unique<LatePictureDecoder>();
  auto device = std::make_unique<SdlDevice>(options_.screenWidth, options_.screenHeight);
  // Moving the unique_ptr into the platform leaves the device at the same address, so this pointer
  // serves the closures for as long as the platform's owner keeps the device.
  SdlDevice* deviceSeen = device.get();
  auto openUrl = [deviceSeen](const std::string& url) { return deviceSeen->openUrl(url); };
  webkit::WebKitPageSettings page{{options_.webPageAddress, options_.embedBase}, openUrl};
  auto webView = std::make_unique<webkit::WebKitWebView>(
      openUrl, [page](std::string& whyNot) { return webkit::startWebKitPage(page, whyNot); },
      waker());
  auto renderer =
      std::make_unique<WindowRenderer>(window_.get(), options_.assetDir + "/art", webView.get());
  // The handler holds this Desktop, which therefore has to outlive any turn of the device.
  device->rotation().addScreenHandler([this](Orientation) { turnWindow(); });
  device_ = device.get();
  webView_ = webView.get();
  renderer_ = renderer.get();
  platform.device = std::move(device);
  platform.webView = std::move(webView);
  platform.renderer = std::move(renderer);
  auto midi = std::make_unique<libs::LateRtMidiInput>(waker());
  // MIDI starts only once a frame has been drawn, so it cannot delay the first picture. The bare
  // pointer needs the platform's MIDI input to be still alive then.
  afterFirstFrame([started = midi.get()] { started->start(); });
  platform.midi = std::move(midi);
  platform.assetDir = options_.assetDir;
  return platform;
}

// A turned screen is fitted to the display the window is on by the start-up rule: the
// sideways screen at the upright one's zoom would hang off a tall display.
void Desktop::turnWindow() {
  Rect place = placeWindow(device_->screenWidth(), device_->screenHeight(), options_.zoom,
                           usableArea(SDL_GetWindowDisplayIndex(window_.get())));
  SDL_SetWindowSize(window_.get(), int(place.width), int(place.height));
  SDL_SetWindowPosition(window_.get(), int(place.x), int(place.y));
}

void Desktop::saveScreenshot() {
  std::string path = freeScreenshotPath(options_.screenshotDir);
  if (renderer_->savePng(path))
    std::cout << "Screenshot saved to " << path << std::endl;
  else
    std::cerr << "tonvika: could not save a screenshot to " << path << ": " << SDL_GetError()
              << '\n';
}

int Desktop::run(Runtime& runtime) {
  // The loop uses this desktop's own device and web view, so a Runtime that draws with another
  // renderer is refused.
  if (!device_ || runtime.renderer() != renderer_)
    throw std::logic_error("Desktop::run needs the Runtime built from this desktop's platform");
  // Ctrl+R turns the screen only once this overload has run; the one for a bare stage does not set
  // the flag.
  turnable_ = true;
  // The Runtime decides by itself whether a frame is due; the change in its count tells the loop
  // whether one was drawn.
  auto tick = [&runtime] {
    std::uint64_t drawn = runtime.framesDrawn();
    runtime.tick();
    return runtime.framesDrawn() != drawn;
  };
  loop(
      runtime.stage(), [&runtime] { return runtime.nextWakeMs() - runtime.now(); }, tick);
  return 0;
}

// Runs a stage without a Runtime, so the pace of the frames is kept here.
int Desktop::run(Stage& stage, const Clock& clock) {
  if (!device_) throw std::logic_error("Desktop::run needs this desktop's platform");
  const double frameMs = 1000.0 / Scheduler::kFrameRate;
  double nextFrame = clock.nowMs();
  auto tick = [&] {
    double now = clock.nowMs();
    if (now < nextFrame) return false;
    // Counting from the due time keeps small delays from adding up. With 20 ms frames, one due at
    // 100 and drawn at 103 is followed by one at 120; drawn at 150, the next is due at 150, and
    // the missed ones are dropped instead of caught up in a burst.
    nextFrame = std::max(nextFrame + frameMs, now);
    stage.advanceClips();
    renderer_->render(stage);
    return true;
  };
  loop(
      stage, [&] { return nextFrame - clock.nowMs(); }, tick);
  return 0;
}

void Desktop::loop(Stage& stage, const std::function<double()>& msToWake,
                   const std::function<bool()>& tick) {
  quit_ = false;
  // Set before the watch is added, because watchPress() compares against it from whichever thread
  // queues an event.
  loopThread_ = std::this_thread::get_id();
  SDL_AddEventWatch(&Desktop::watchPress, this);
  // Removes the watch on every way out, exceptions included; SDL would otherwise keep calling it
  // with a pointer to a Desktop that may be gone.
  struct Unwatch {
    Desktop* desktop;
    ~Unwatch() { SDL_DelEventWatch(&Desktop::watchPress, desktop); }
  } unwatch{this};
  while (!quit_) {
    SDL_Event event;
    // The sooner of the app's and the web view's due times ends the wait; an event ends it
    // earlier.
    double waitMs = std::min(msToWake(), webView_->msToWake());
    bool woken = next(waitMs, event, stage);
    // Taken after the wait, so the time reported for a frame covers the work and not the idling.
    Uint64 turnStart = SDL_GetPerformanceCounter();
    if (woken) {
      handle(event, stage);
      while (!quit_ && poll(event, stage)) handle(event, stage);
    }
    // Marking the stage before the tick lets what the web view changed be drawn in this same turn.
    if (webView_->pump()) stage.markChanged();
    if (!tick()) continue;
    if (onFrameDrawn_)
      onFrameDrawn_(1000.0 * double(SDL_GetPerformanceCounter() - turnStart) /
                    double(SDL_GetPerformanceFrequency()));
    // The list is emptied before its functions run, so each runs once, and one added by a running
    // function waits for the next drawn frame without disturbing this walk.
    for (const auto& fn : std::exchange(afterFirstFrame_, {})) fn();
  }
}

bool Desktop::next(double ms, SDL_Event& event, Stage& stage) {
  // Set only while events are being read, which is when SDL may call watchPress() on this thread.
  // An event that this thread queues while handling another finds it null and waits its turn.
  readingFor_ = &stage;
  bool got = wait_->next(ms, event);
  readingFor_ = nullptr;
  return got;
}

bool Desktop::poll(SDL_Event& event, Stage& stage) {
  readingFor_ = &stage;
  bool got = SDL_PollEvent(&event) != 0;
  readingFor_ = nullptr;
  return got;
}

// Runs on the thread that queues the event: only the loop's own reading of the window system
// is handed ahead, never an event another thread posts.
int Desktop::watchPress(void* desktop, SDL_Event* event) {
  auto& self = *static_cast<Desktop*>(desktop);
  // The thread is compared first, so other threads never touch readingFor_, which the loop writes
  // without a lock.
  if (std::this_thread::get_id() == self.loopThread_ && self.readingFor_)
    self.pressAhead(*event, *self.readingFor_);
  // SDL ignores what a watch returns: the event is queued either way, and handle() meets it later.
  return 1;
}

// The press acts ahead of its turn only when nothing waits before it that could change what it
// lands on, and nothing the web view shows may take it.
void Desktop::pressAhead(const SDL_Event& e, Stage& stage) {
  bool press = (e.type == SDL_KEYDOWN && !e.key.repeat && !desktopKey(e.key.keysym)) ||
               leftButtonDown(e) || e.type == SDL_FINGERDOWN;
  // Besides a waiting press, a web view that is attached or focused holds the press back, since
  // handle() would offer it there first.
  if (!press || ahead_->waiting || webView_->attached() || webView_->focused() ||
      !onlyHarmlessQueued())
    return;
  int pressed = PressRegions::kNoTarget;
  if (e.type == SDL_KEYDOWN) {
    pressed = stage.keyDownAhead(toKeyEvent(e.key.keysym));
  } else {
    Point window = e.type == SDL_FINGERDOWN ? fingerInWindow(e.tfinger)
                                            : Point{double(e.button.x), double(e.button.y)};
    Rect shown = shownArea(stage);
    // A press on the black border is left unrecorded; touchDown() drops its queued copy by the
    // same test.
    if (!shown.contains(window)) return;
    pressed = stage.touchDownAhead(
        windowToScreen(window, shown, stage.stageWidth(), stage.stageHeight()));
  }
  // Recorded even when pressed is still kNoTarget, so that the queued copy is known to have
  // reached the stage already.
  ahead_->waiting = true;
  ahead_->event = e;
  ahead_->pressed = pressed;
}

// The pointer moving with no button held and the loop's wake-ups leave the stage as it is.
bool Desktop::onlyHarmlessQueued() const {
  constexpr int kLooked = 8;
  SDL_Event queued[kLooked];
  // Peeking leaves the events queued. A full buffer of 8 may hide more behind it, so it counts as
  // harmful, as does an error; an empty queue passes. The press itself is not queued yet while its
  // watch runs.
  int n = SDL_PeepEvents(queued, kLooked, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
  return n >= 0 && n < kLooked && std::all_of(queued, queued + n, [this](const SDL_Event& e) {
           return (e.type == SDL_MOUSEMOTION && e.motion.state == 0) || e.type == wakeEvent_;
         });
}

std::optional<int> Desktop::takeAhead(const SDL_Event& event) {
  if (!ahead_->waiting) return std::nullopt;
  // Cleared even when the events differ, so a stale result cannot attach itself to a later press.
  // An empty answer means the stage has not seen this press; any number, kNoTarget included, means
  // it has.
  ahead_->waiting = false;
  if (!samePress(ahead_->event, event)) return std::nullopt;
  return ahead_->pressed;
}

Point Desktop::fingerInWindow(const SDL_TouchFingerEvent& finger) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_.get(), &w, &h);
  // SDL gives finger positions as shares of the window: 0.5 in a window 800 wide is 400.
  return {finger.x * w, finger.y * h};
}

void Desktop::handle(const SDL_Event& e, Stage& stage) {
  switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {  // the X server dropped what it showed
        renderer_->windowExposed();
        stage.markChanged();
      }
      break;
    case SDL_KEYDOWN: handleKey(e.key, stage, takeAhead(e)); break;
    case SDL_KEYUP:
      if (!webView_->keyUp(toKeyEvent(e.key.keysym))) stage.keyUp(toKeyEvent(e.key.keysym));
      break;
    case SDL_TEXTINPUT:
      if (!webView_->textInput(e.text.text)) stage.textInput(e.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (leftButtonDown(e))
        touchDown({static_cast<double>(e.button.x), static_cast<double>(e.button.y)}, stage,
                  takeAhead(e));
      break;
    case SDL_MOUSEMOTION:
      // A move with the left button held is a drag; any other mouse move is only a hover, which
      // goes to the web view alone.
      if ((e.motion.state & SDL_BUTTON_LMASK) && e.motion.which != SDL_TOUCH_MOUSEID)
        touchMove({static_cast<double>(e.motion.x), static_cast<double>(e.motion.y)}, stage);
      else if (e.motion.which != SDL_TOUCH_MOUSEID)
        webView_->hover(
            onScreen({static_cast<double>(e.motion.x), static_cast<double>(e.motion.y)}, stage));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
        touchUp({static_cast<double>(e.button.x), static_cast<double>(e.button.y)}, stage);
      break;
    case SDL_MOUSEWHEEL: wheel(e.wheel, stage); break;
    case SDL_FINGERDOWN: touchDown(fingerInWindow(e.tfinger), stage, takeAhead(e)); break;
    case SDL_FINGERMOTION: touchMove(fingerInWindow(e.tfinger), stage); break;
    case SDL_FINGERUP: touchUp(fingerInWindow(e.tfinger), stage); break;
    default: break;
  }
}

void Desktop::handleKey(const SDL_KeyboardEvent& key, Stage& stage, std::optional<int> ahead) {
  if ((key.keysym.mod & KMOD_CTRL) != 0 && key.keysym.scancode == SDL_SCANCODE_R) {
    // Auto-repeat is swallowed, so holding the keys turns the screen once. These keys carry no
    // result from ahead, because pressAhead() leaves them out.
    if (!key.repeat && turnable_)
      device_->turn(nextOrientation(device_->held(), (key.keysym.mod & KMOD_SHIFT) != 0));
    return;
  }
  if (key.keysym.scancode == SDL_SCANCODE_F12) {
    if (!key.repeat) saveScreenshot();
    return;
  }
  // Auto-repeat arrives as more key-downs.
  const KeyEvent k = toKeyEvent(key.keysym);
  if (webView_->keyDown(k)) return;
  if (ahead)
    stage.keyDown(k, *ahead);
  else
    stage.keyDown(k);
}

Rect Desktop::shownArea(const Stage& stage) const {
  int w = 0, h = 0;
  // Worked out from the window's current size on each call, so a resized window needs no handling
  // of its own.
  SDL_GetWindowSize(window_.get(), &w, &h);
  return fitScreen(stage.stageWidth(), stage.stageHeight(), w, h);
}

void Desktop::touchDown(Point window, Stage& stage, std::optional<int> ahead) {
  Rect shown = shownArea(stage);
  if (!shown.contains(window)) return;  // on the black around the screen
  Point p = windowToScreen(window, shown, stage.stageWidth(), stage.stageHeight());
  // Remembers which side took the touch-down, so that touchMove() sends the rest of the drag to
  // the same one.
  touchOnStage_ = !webView_->touchDown(p);
  if (!touchOnStage_) return;
  if (ahead)
    stage.touchDown(p, *ahead);
  else
    stage.touchDown(p);
}

Point Desktop::onScreen(Point window, const Stage& stage) const {
  // Not tested against the shown area, unlike a touch-down: a drag that strays onto the black
  // border goes on.
  return windowToScreen(window, shownArea(stage), stage.stageWidth(), stage.stageHeight());
}

void Desktop::touchMove(Point window, Stage& stage) {
  if (touchOnStage_)
    stage.touchMove(onScreen(window, stage));
  else
    webView_->touchMove(onScreen(window, stage));
}

// SDL counts lines away from the user unless the system flips the wheel; the app counts them
// towards the user, as content follows a finger drawn towards the user.
void Desktop::wheel(const SDL_MouseWheelEvent& wheel, Stage& stage) {
  Point window{static_cast<double>(wheel.mouseX), static_cast<double>(wheel.mouseY)};
  Rect shown = shownArea(stage);
  if (!shown.contains(window)) return;
  // A notch away from the user is 1 and becomes -1; a flipped wheel reports it as -1 already. The
  // precise value keeps the fractions of a line that touchpads send.
  double lines = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? wheel.preciseY : -wheel.preciseY;
  Point p = windowToScreen(window, shown, stage.stageWidth(), stage.stageHeight());
  if (!webView_->wheel(p, lines)) stage.wheel(p, lines);
}

void Desktop::touchUp(Point window, Stage& stage) {
  // A finger lifted over the black border still has to end its touch, so no position is turned
  // away here.
  Point p = windowToScreen(window, shownArea(stage), stage.stageWidth(), stage.stageHeight());
  if (webView_->touchUp(p)) return;
  if (touchOnStage_) stage.touchUp(p);
  touchOnStage_ = false;
}

}  // namespace rt::sdl
