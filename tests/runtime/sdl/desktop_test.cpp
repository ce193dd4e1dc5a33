// runtime/sdl/desktop: the window and main loop.
// On SDL's offscreen video driver (no display needed): SDL events pushed from inside the loop
// reach the app as it would see them. On an X display of the test's own, where the window
// lies after a turn, as a second X client sees it, and presses sent through XTest.
#include "runtime/sdl/desktop.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "runtime/display/stage.h"
#include "runtime/headless/fake_http.h"
#include "runtime/headless/rig/xvfb_display.h"
#include "runtime/headless/virtual_audio_device.h"
#include "runtime/libs/sqlite_store.h"

#include "tests/support/sdl_events.h"

namespace {

using tonvika::testing::key;
using tonvika::testing::mouseButton;
using tonvika::testing::push;

SDL_Event mouseMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.state = SDL_BUTTON_LMASK;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event mouseWheel(float lines, int x, int y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = static_cast<Sint32>(lines);
  e.wheel.preciseY = lines;
  e.wheel.direction = direction;
  e.wheel.mouseX = x;
  e.wheel.mouseY = y;
  return e;
}

struct DesktopLoop : testing::Test {
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // The same drawing code without a GPU driver (whose library leaks under the sanitizer).
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::filesystem::create_directories(shots);
    options.screenWidth = 360;
    options.screenHeight = 640;
    options.zoom = 0.5;  // a 180 x 320 window
    options.screenshotDir = shots;
  }
  void TearDown() override { std::filesystem::remove_all(shots); }

  rt::Runtime makeRuntime(
      rt::sdl::Desktop& desktop,
      std::unique_ptr<rt::Http> http = std::make_unique<rt::headless::FakeHttp>()) {
    rt::Platform platform = desktop.makePlatform();
    platform.http = std::move(http);
    platform.audio = rt::headless::makeVirtualAudio().engine;
    platform.stores = std::make_unique<rt::libs::SqliteStoreOpener>(shots + "/stores");
    return rt::Runtime(std::move(platform));
  }

  // One folder per test: CTest runs tests side by side.
  std::string shots = testing::TempDir() + "/tonvika-desktop-loop-" +
                      testing::UnitTest::GetInstance()->current_test_info()->name();
  rt::sdl::DesktopOptions options;
};

TEST_F(DesktopLoop, DeliversTouchesKeysTurnsAndScreenshots) {
  rt::sdl::Desktop desktop(options);
  rt::Runtime runtime = makeRuntime(desktop);
  rt::Stage& stage = runtime.stage();

  auto pad = std::make_shared<rt::Shape>();
  pad->fillRect({0, 0, 360, 640}, 0x334B65);
  stage.addChild(pad);
  std::vector<rt::Point> downs;
  rt::ListenerHandle padListener = pad->addListener(
      rt::EventType::TouchDown, [&](rt::Event& e) { downs.push_back(e.stagePos); });
  std::vector<rt::KeyEvent> keys;
  rt::ListenerHandle keyListener =
      stage.addKeyDown([&](const rt::KeyEvent& e) { keys.push_back(e); });
  std::vector<rt::Orientation> turns;
  runtime.device().setOrientationListener([&](rt::Orientation o) { turns.push_back(o); });

  int frames = 0;
  rt::Subscription script = runtime.scheduler().onFrame([&] {
    ++frames;
    if (frames == 1) {
      push(mouseButton(SDL_MOUSEBUTTONDOWN, 90, 80));  // window pixels: screen (180, 160)
      push(mouseButton(SDL_MOUSEBUTTONUP, 90, 80));
      push(key(SDL_KEYDOWN, SDL_SCANCODE_G, SDLK_g, KMOD_LSHIFT));
      push(key(SDL_KEYDOWN, SDL_SCANCODE_F12, SDLK_F12));
      push(key(SDL_KEYDOWN, SDL_SCANCODE_R, SDLK_r, KMOD_LCTRL));
    }
    if (frames == 3) push(SDL_Event{SDL_QUIT});
  });
  EXPECT_EQ(desktop.run(runtime), 0);

  ASSERT_EQ(downs.size(), 1u);
  EXPECT_DOUBLE_EQ(downs[0].x, 180);
  EXPECT_DOUBLE_EQ(downs[0].y, 160);
  ASSERT_EQ(keys.size(), 1u);  // Ctrl+R and F12 belong to the desktop
  EXPECT_EQ(keys[0].keyCode, 71);
  EXPECT_EQ(keys[0].charCode, static_cast<std::uint32_t>('G'));
  EXPECT_EQ(turns, std::vector<rt::Orientation>{rt::Orientation::RotatedLeft});
  EXPECT_DOUBLE_EQ(stage.stageWidth(), 640);
  EXPECT_DOUBLE_EQ(stage.stageHeight(), 360);
  int w = 0, h = 0;
  SDL_GetWindowSize(desktop.window(), &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 180);
  int pngs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(shots))
    pngs += entry.path().extension() == ".png";
  EXPECT_EQ(pngs, 1);
}

// Shots taken within one second keep the second's name and get a number each.
TEST_F(DesktopLoop, ScreenshotsOfTheSameSecondDoNotOverwriteEachOther) {
  rt::sdl::Desktop desktop(options);
  rt::Runtime runtime = makeRuntime(desktop);
  runtime.stage().addChild(std::make_shared<rt::Shape>());
  rt::Subscription script = runtime.scheduler().onFrame([&] {
    for (int i = 0; i < 3; ++i) {
      push(key(SDL_KEYDOWN, SDL_SCANCODE_F12, SDLK_F12));
      push(key(SDL_KEYUP, SDL_SCANCODE_F12, SDLK_F12));
    }
    push(SDL_Event{SDL_QUIT});
  });
  desktop.run(runtime);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(shots))
    if (entry.path().extension() == ".png") names.insert(entry.path().filename().string());
  ASSERT_EQ(names.size(), 3u);
  // tonvika-YYYYmmdd-HHMMSS, then .png, -2.png or -3.png
  auto named = [](const std::string& name) {
    const std::string form = "tonvika-dddddddd-dddddd";
    if (name.size() < form.size() || name.compare(0, 8, form, 0, 8) != 0) return false;
    for (std::size_t i = 8; i < form.size(); ++i)
      if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != form[i])
        return false;
    std::string rest = name.substr(form.size());
    return rest == ".png" || rest == "-2.png" || rest == "-3.png";
  };
  for (const std::string& name : names) EXPECT_TRUE(named(name)) << name;
}

// The wheel counts lines towards the user whichever way the system turns it.
TEST_F(DesktopLoop, DeliversDragsAndTheWheelInScreenPixels) {
  rt::sdl::Desktop desktop(options);
  rt::Runtime runtime = makeRuntime(desktop);
  auto pad = std::make_shared<rt::Shape>();
  pad->fillRect({0, 0, 360, 640}, 0x334B65);
  runtime.stage().addChild(pad);
  std::vector<std::string> heard;
  auto hear = [&heard](const std::string& what) {
    return [&heard, what](rt::Event& e) {
      heard.push_back(what + " " + std::to_string(int(e.stagePos.x)) + "," +
                      std::to_string(int(e.stagePos.y)) +
                      (what == "wheel" ? " " + std::to_string(e.wheelLines) : ""));
    };
  };
  std::vector<rt::ListenerHandle> listeners;
  listeners.push_back(pad->addListener(rt::EventType::TouchMove, hear("move")));
  listeners.push_back(pad->addListener(rt::EventType::Wheel, hear("wheel")));
  rt::Subscription script = runtime.scheduler().onFrame([&] {
    push(mouseButton(SDL_MOUSEBUTTONDOWN, 90, 80));
    push(mouseMotion(90, 60));
    push(mouseButton(SDL_MOUSEBUTTONUP, 90, 60));
    push(mouseWheel(1.5f, 20, 40));
    push(mouseWheel(2, 20, 40, SDL_MOUSEWHEEL_FLIPPED));
    push(SDL_Event{SDL_QUIT});
  });
  desktop.run(runtime);
  EXPECT_EQ(heard, (std::vector<std::string>{"move 180,120", "wheel 40,80 -1.500000",
                                             "wheel 40,80 2.000000"}));
}

TEST_F(DesktopLoop, TouchesOnTheBlackAroundTheScreenAreNotTouches) {
  options.zoom = 0;
  rt::sdl::Desktop desktop(options);
  rt::Runtime runtime = makeRuntime(desktop);
  SDL_SetWindowSize(desktop.window(), 400, 320);  // resized by hand: 180 x 320 shown, centred
  int touches = 0;
  auto pad = std::make_shared<rt::Shape>();
  pad->fillRect({0, 0, 360, 640}, 0x334B65);
  runtime.stage().addChild(pad);
  rt::ListenerHandle padListener =
      pad->addListener(rt::EventType::TouchDown, [&](rt::Event&) { ++touches; });
  rt::Subscription script = runtime.scheduler().onFrame([&] {
    push(mouseButton(SDL_MOUSEBUTTONDOWN, 50, 100));  // left of the shown screen
    push(mouseButton(SDL_MOUSEBUTTONUP, 50, 100));
    push(mouseButton(SDL_MOUSEBUTTONDOWN, 200, 100));
    push(mouseButton(SDL_MOUSEBUTTONUP, 200, 100));
    push(SDL_Event{SDL_QUIT});
  });
  desktop.run(runtime);
  EXPECT_EQ(touches, 1);
  EXPECT_DOUBLE_EQ(runtime.stage().stageWidth(), 360);  // resizing did not turn the device
  EXPECT_EQ(runtime.device().orientation(), rt::Orientation::Upright);
}

// The network as the loop sees it: each turn polls it; a poll after the wake ends the loop.
class WakingHttp : public rt::headless::FakeHttp {
 public:
  explicit WakingHttp(rt::sdl::Desktop& desktop) : desktop_(desktop) {}
  void poll() override {
    ++polls;
    if (answered) desktop_.quit();
  }
  std::atomic<bool> answered{false};
  std::atomic<int> polls{0};

 private:
  rt::sdl::Desktop& desktop_;
};

TEST_F(DesktopLoop, AStillLoopSleepsUntilTheNetworkWakesIt) {
  rt::sdl::Desktop desktop(options);
  auto http = std::make_unique<WakingHttp>(desktop);
  WakingHttp& network = *http;
  rt::Runtime runtime = makeRuntime(desktop, std::move(http));
  runtime.stage().addChild(std::make_shared<rt::Shape>());
  std::function<void()> wake = desktop.waker();
  int pollsAsleep = 0;
  std::thread answer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    pollsAsleep = network.polls;  // read while the loop sleeps, with nothing due
    network.answered = true;
    wake();
  });
  auto start = std::chrono::steady_clock::now();
  desktop.run(runtime);
  auto took = std::chrono::steady_clock::now() - start;
  answer.join();
  EXPECT_LE(pollsAsleep, 5);  // the first frame's turns, not one every few milliseconds
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_EQ(runtime.framesDrawn(), 1u);
}

std::uint32_t pixelAt(SDL_Renderer* renderer, int x, int y) {
  std::uint32_t pixel = 0;
  SDL_Rect one{x, y, 1, 1};
  SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
  return pixel | 0xFF000000u;
}

// The screen is painted at the size the window shows it; a screenshot has the phone's size.
TEST_F(DesktopLoop, PaintsAtTheWindowsScaleAndScreenshotsAtThePhonesSize) {
  options.zoom = 0;
  rt::sdl::Desktop desktop(options);
  rt::Runtime runtime = makeRuntime(desktop);
  SDL_SetWindowSize(desktop.window(), 400, 320);  // 180 x 320 shown from x = 110
  auto box = std::make_shared<rt::Shape>();
  box->fillRect({100, 200, 100, 100}, 0xFF0000);
  runtime.stage().addChild(box);
  rt::Subscription stop = runtime.scheduler().after(50, [&] { desktop.quit(); });
  desktop.run(runtime);

  SDL_Renderer* window = SDL_GetRenderer(desktop.window());
  EXPECT_EQ(pixelAt(window, 110 + 75, 125), 0xFFFF0000u);  // screen (150, 250)
  EXPECT_EQ(pixelAt(window, 110 + 45, 125), 0xFF000000u);  // screen (90, 250): left of the box
  EXPECT_EQ(pixelAt(window, 50, 125), 0xFF000000u);        // the black around the screen
  rt::PicturePtr shot = runtime.renderer()->capture();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, 360);
  EXPECT_EQ(shot->height, 640);
  EXPECT_EQ(shot->pixels.at(250 * 360 + 150), 0xFFFF0000u);
  EXPECT_EQ(shot->pixels.at(250 * 360 + 99), 0xFF000000u);
}

// The window on a real X server of a 1280 x 2000 display, as tall as a desktop turned upright.
class DesktopOnX11 : public DesktopLoop {
 protected:
  void SetUp() override {
    DesktopLoop::SetUp();
    if (!display_.running()) GTEST_SKIP() << "no X display: " << display_.whyNot();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    options.screenWidth = 1080;
    options.screenHeight = 1920;
    options.zoom = 0;
  }
  void TearDown() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    DesktopLoop::TearDown();
  }

  // The window's place on the root window, as another client (a window manager) sees it.
  static rt::Rect placeSeenByX(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return {};
    Display* x = XOpenDisplay(nullptr);
    if (!x) return {};
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, info.info.x11.window, &attributes);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(x, info.info.x11.window, DefaultRootWindow(x), 0, 0, &rootX, &rootY,
                          &child);
    XCloseDisplay(x);
    return {double(rootX), double(rootY), double(attributes.width), double(attributes.height)};
  }

  rt::headless::XvfbDisplay display_{1280, 2000};
};

// Each turn fits the window to the display again, as at the start: 90 % of its height upright,
// 90 % of its width sideways, centred.
TEST_F(DesktopOnX11, EachTurnFitsTheWindowToTheDisplayAgain) {
  rt::sdl::Desktop desktop(options);
  rt::Runtime runtime = makeRuntime(desktop);
  runtime.stage().addChild(std::make_shared<rt::Shape>());
  std::vector<rt::Rect> places;
  int frames = 0;
  rt::Subscription script = runtime.scheduler().onFrame([&] {
    ++frames;
    // Each step waits a few frames for the X server to have moved the window.
    if (frames % 5 != 1) return;
    places.push_back(placeSeenByX(desktop.window()));
    if (places.size() < 3)
      push(key(SDL_KEYDOWN, SDL_SCANCODE_R, SDLK_r, KMOD_LCTRL));
    else
      desktop.quit();
  });
  desktop.run(runtime);

  auto expectPlace = [](const rt::Rect& seen, rt::Rect wanted, const char* what) {
    EXPECT_DOUBLE_EQ(seen.x, wanted.x) << what;
    EXPECT_DOUBLE_EQ(seen.y, wanted.y) << what;
    EXPECT_DOUBLE_EQ(seen.width, wanted.width) << what;
    EXPECT_DOUBLE_EQ(seen.height, wanted.height) << what;
  };
  ASSERT_EQ(places.size(), 3u);
  expectPlace(places[0], {133, 100, 1013, 1800}, "upright at the start");
  expectPlace(places[1], {64, 676, 1152, 648}, "sideways");
  expectPlace(places[2], {133, 100, 1013, 1800}, "upright again");
}

// A window that the X server exposes (uncovered, shown again) is shown whole again at once,
// though nothing on the screen has changed: what the X server painted there meanwhile goes.
TEST_F(DesktopOnX11, AnExposedWindowIsShownWholeAgain) {
  rt::sdl::Desktop desktop(options);
  rt::Runtime runtime = makeRuntime(desktop);
  auto screen = std::make_shared<rt::Shape>();
  screen->fillRect({0, 0, 1080, 1920}, 0x334B65);
  runtime.stage().addChild(screen);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(desktop.window(), &info));
  Display* x = info.info.x11.display;  // the app's own connection: its requests come in order
  const Window window = info.info.x11.window;
  int drawn = 0;
  unsigned long shownThere = 0;
  std::atomic<bool> done{false};
  desktop.onFrameDrawn([&](double) {
    if (++drawn == 1) {
      GC gc = XCreateGC(x, window, 0, nullptr);
      XSetForeground(x, gc, 0xFF00FF);
      XFillRectangle(x, window, gc, 100, 100, 50, 50);
      XFreeGC(x, gc);
      SDL_Event exposed{};
      exposed.type = SDL_WINDOWEVENT;
      exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
      exposed.window.windowID = SDL_GetWindowID(desktop.window());
      push(exposed);
      return;
    }
    XImage* image = XGetImage(x, window, 120, 120, 1, 1, AllPlanes, ZPixmap);
    if (image) {
      shownThere = XGetPixel(image, 0, 0);
      XDestroyImage(image);
    }
    done = true;
    desktop.quit();
  });
  std::thread watchdog([&] {  // without a frame after the expose, the loop would sleep on
    for (int i = 0; i < 200 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!done) desktop.post(SDL_Event{SDL_QUIT});
  });
  desktop.run(runtime);
  done = true;
  watchdog.join();
  ASSERT_EQ(drawn, 2) << "no frame after the expose";
  EXPECT_EQ(shownThere, 0x334B65u);
}

// A press read off the X server goes to the stage's early actions from SDL's pump, before the
// rest of the read: the button or key is still down when the early action runs, though its
// release came in the same read. The press's listeners learn what it did, and nothing runs
// twice. A press read behind a waiting event that may change the stage waits its turn.
TEST_F(DesktopOnX11, APressReadOffTheXServerActsBeforeTheRestOfItsRead) {
  rt::sdl::Desktop desktop(options);
  rt::Runtime runtime = makeRuntime(desktop);
  rt::Stage& stage = runtime.stage();
  auto screen = std::make_shared<rt::Sprite>();
  auto pad = std::make_shared<rt::Shape>();
  pad->fillRect({0, 0, 1080, 1920}, 0x334B65);
  screen->addChild(pad);
  stage.addChild(screen);
  std::vector<std::string> heard;
  auto held = [](bool down) { return std::string(down ? " held" : " let go"); };
  rt::ListenerHandle targets = stage.publishPressTargets(
      *screen, {{pad.get(), 3}},
      [&](int id) {
        heard.push_back("early " + std::to_string(id) +
                        held(SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK));
      },
      [&](const rt::KeyEvent& e) {
        heard.push_back("early key " + std::to_string(e.keyCode) +
                        held(SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_G]));
        return 5;
      });
  rt::ListenerHandle touches = pad->addListener(rt::EventType::TouchDown, [&](rt::Event& e) {
    heard.push_back("touch " + std::to_string(e.pressedAhead));
  });
  rt::ListenerHandle keys = stage.addKeyDown(
      [&](const rt::KeyEvent& e) { heard.push_back("key " + std::to_string(e.pressedAhead)); });

  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  // Sent together and on the X server's side before the loop reads again.
  auto pressAndRelease = [x](bool button) {
    if (button) {
      XTestFakeButtonEvent(x, 1, True, 0);
      XTestFakeButtonEvent(x, 1, False, 0);
    } else {
      KeyCode g = XKeysymToKeycode(x, XK_g);
      XTestFakeKeyEvent(x, g, True, 0);
      XTestFakeKeyEvent(x, g, False, 0);
    }
    XSync(x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  };
  int frames = 0;
  rt::Subscription script = runtime.scheduler().onFrame([&] {
    ++frames;
    if (frames == 5) {
      rt::Rect place = placeSeenByX(desktop.window());
      XTestFakeMotionEvent(x, -1, int(place.x + place.width / 2), int(place.y + place.height / 2),
                           0);
      XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
      XSync(x, False);
    }
    if (frames == 10) pressAndRelease(true);
    if (frames == 15) pressAndRelease(false);
    if (frames == 20) {
      push(key(SDL_KEYUP, SDL_SCANCODE_H, SDLK_h));
      pressAndRelease(true);
    }
    if (frames == 25) desktop.quit();
  });
  desktop.run(runtime);
  XCloseDisplay(x);

  EXPECT_EQ(heard, (std::vector<std::string>{"early 3 held", "touch 3", "early key 71 held",
                                             "key 5", "early 3 let go", "touch 3"}));
}

}  // namespace
