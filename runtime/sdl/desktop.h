// The desktop: an SDL2 window that is the phone's screen, the platform parts that go with
// it, and the main loop.
//
// A program builds the app on it like this:
//
//   rt::sdl::DesktopOptions options;              // from the command line (desktop_command_line.h)
//   rt::sdl::Desktop desktop(options);            // opens the window (throws when it cannot)
//   rt::Platform platform = desktop.makePlatform(); // clock, text, pictures, renderer,
//                                                    // device, web view, asset folder, MIDI
//                                                    // (heard from the first frame on)
//   platform.http = ...;  platform.audio = ...;  platform.stores = ...;
//   rt::Runtime runtime(std::move(platform));
//   tonvika::Root root(runtime);  root.start();   // the app builds its screens on runtime.stage()
//   return desktop.run(runtime);                   // until the window is closed
//
// Keys of the desktop itself: Ctrl+R turns the device between upright and rotated left,
// Ctrl+Shift+R between rotated right and upside down (only while the app lets the screen
// rotate); F12 saves a screenshot as a PNG and prints where. Every other key goes to the app.
//
// A press is handed to the stage's early actions (Stage::touchDownAhead, keyDownAhead: the
// piano's keys) from SDL's event watch, the moment SDL reads it off the window system, before
// the rest of SDL's pump; the press's event, when the loop takes it, carries what they did.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime.h"

// SDL's types, declared here so that the program's main sees no SDL header.
struct SDL_Window;
struct SDL_KeyboardEvent;
struct SDL_TouchFingerEvent;
struct SDL_MouseWheelEvent;
union SDL_Event;

namespace rt::webkit {
class WebKitWebView;
}

namespace rt::sdl {

class SdlDevice;
class LoopWait;
class WindowRenderer;

struct DesktopOptions {
  int screenWidth = 1080;  // the phone's screen held upright, in pixels
  int screenHeight = 1920;
  double zoom = 0;       // window pixels per screen pixel; 0: fit the desktop
  std::string assetDir;  // empty: the build's asset folder
  std::string screenshotDir = ".";
  std::string title = "Tonvika";
  // Where the web view's HTML is said to come from, and the embedded player's base address,
  // the one other site it may show (see runtime/webkit/web_navigation.h).
  std::string webPageAddress;
  std::string embedBase;
};

class Desktop {
 public:
  explicit Desktop(DesktopOptions options);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The platform for one Runtime (call once), MIDI keyboards included. Its http, audio and
  // stores are left empty for the caller. The parts stay owned by the Runtime; the desktop keeps
  // watching them.
  Platform makePlatform();

  // Runs the main loop for the Runtime built from makePlatform() until the window is closed
  // or quit() is called; returns the exit status (0).
  int run(Runtime& runtime);
  // The same loop for a bare stage drawn by the platform's renderer, with no app behind it
  // (tools that show a scene): input goes to the stage, clips play, 60 refreshes a second.
  // The turn keys do nothing there.
  int run(Stage& stage, const Clock& clock);
  void quit() { quit_ = true; }
  // Called after every turn of the loop that drew a frame, with how long the turn took in
  // milliseconds (input handled, the app's refresh, the tree painted and presented).
  void onFrameDrawn(std::function<void(double turnMs)> fn) { onFrameDrawn_ = std::move(fn); }
  // Called once, after the first frame is presented, in the order given: the place for what
  // the first frame does not need (the network, say), so that the window shows the app as soon
  // as it can. The desktop starts its MIDI input there.
  void afterFirstFrame(std::function<void()> fn) { afterFirstFrame_.push_back(std::move(fn)); }

  SDL_Window* window() const { return window_.get(); }
  // A function that wakes the sleeping loop for a turn; safe to call from any thread while the
  // desktop lives (the network's thread calls it when a transfer has work, the web view's
  // watch when its page has).
  std::function<void()> waker() const;
  // Hands an event to the loop from any thread, the way a phone's input thread hands over a
  // touch: it is queued and the sleeping loop wakes at once.
  void post(const SDL_Event& event);

 private:
  // Waits for input until the next wake-up, hands it to the stage, then ticks (true when the
  // tick drew a frame), until quit.
  void loop(Stage& stage, const std::function<double()>& msToWake,
            const std::function<bool()>& tick);
  // Takes the next event off SDL's queue as LoopWait::next or SDL_PollEvent do, with the
  // presses read meanwhile handed ahead to `stage`.
  bool next(double ms, SDL_Event& event, Stage& stage);
  bool poll(SDL_Event& event, Stage& stage);
  static int watchPress(void* desktop, SDL_Event* event);
  void pressAhead(const SDL_Event& event, Stage& stage);
  bool onlyHarmlessQueued() const;
  // The early actions' answer for this press when it was handed ahead.
  std::optional<int> takeAhead(const SDL_Event& event);
  void handle(const SDL_Event& event, Stage& stage);
  void handleKey(const SDL_KeyboardEvent& key, Stage& stage, std::optional<int> ahead);
  void touchDown(Point window, Stage& stage, std::optional<int> ahead);
  void touchMove(Point window, Stage& stage);
  void touchUp(Point window, Stage& stage);
  void wheel(const SDL_MouseWheelEvent& wheel, Stage& stage);
  Point onScreen(Point window, const Stage& stage) const;
  Point fingerInWindow(const SDL_TouchFingerEvent& finger) const;
  void turnWindow();                         // the window is fitted to the turned screen
  Rect shownArea(const Stage& stage) const;  // where the screen is shown in the window
  void saveScreenshot();

  struct WindowDeleter {
    void operator()(SDL_Window* w) const;
  };
  DesktopOptions options_;
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<LoopWait> wait_;
  // Parts made by makePlatform and owned by the Runtime.
  SdlDevice* device_ = nullptr;
  webkit::WebKitWebView* webView_ = nullptr;
  WindowRenderer* renderer_ = nullptr;
  bool touchOnStage_ = false;
  bool turnable_ = false;  // a bare scene does not turn; the app's stage follows its device
  bool quit_ = false;
  std::uint32_t wakeEvent_ = 0;
  // The press handed ahead and what the stage's early actions returned for it, until the loop
  // takes it off the queue (made once: nothing is allocated on a press's way).
  struct PressAhead;
  std::unique_ptr<PressAhead> ahead_;
  Stage* readingFor_ = nullptr;  // while the loop reads input, the stage it runs
  std::thread::id loopThread_;
  std::function<void(double)> onFrameDrawn_;
  std::vector<std::function<void()>> afterFirstFrame_;
};

}  // namespace rt::sdl
