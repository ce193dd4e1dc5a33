// runtime/sdl/loop_wait: the desktop loop's sleep on both of its paths.
// On an X display of the test's own (the loop sleeps on the X connection and a wake descriptor)
// and on SDL's offscreen driver (SDL's wait). A second X client stands in for the window
// manager.
#include "runtime/sdl/loop_wait.h"

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include "runtime/headless/rig/xvfb_display.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough that a wait which ignores a wake-up fails the test, short enough not to hang it.
constexpr double kLongWaitMs = 5000;

class XvfbEnvironment : public testing::Environment {
 public:
  void SetUp() override { display = std::make_unique<rt::headless::XvfbDisplay>(640, 480); }
  void TearDown() override { display.reset(); }
  static inline std::unique_ptr<rt::headless::XvfbDisplay> display;
};

const testing::Environment* const kXvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

SDL_Event userEvent(int code) {
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  e.user.code = code;
  return e;
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class LoopWaitFixture : public testing::Test {
 protected:
  // A hidden window on the video driver and the wait made for it.
  void open(const std::string& driver) {
    bool x11 = driver == "x11";
    if (x11 && !XvfbEnvironment::display->running())
      GTEST_SKIP() << "no X display: " << XvfbEnvironment::display->whyNot();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("loop wait", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    wait_ = std::make_unique<rt::sdl::LoopWait>(window_);
    ASSERT_EQ(wait_->ownWait(), x11);
    drain();  // the window's own events (shown, exposed ...) are not the test's
  }
  void TearDown() override {
    wait_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  void drain() {
    SDL_Event e;
    while (wait_->next(0, e)) {
    }
  }
  // The next event that `wanted` accepts within `ms`, skipping what the window system sends
  // meanwhile.
  template <typename Wanted>
  bool nextEvent(double ms, SDL_Event& e, Wanted wanted) {
    for (auto start = Clock::now(); msSince(start) < ms;) {
      if (wait_->next(ms - msSince(start), e) && wanted(e)) return true;
    }
    return false;
  }
  bool nextUserEvent(double ms, SDL_Event& e) {
    return nextEvent(ms, e, [](const SDL_Event& got) { return got.type == SDL_USEREVENT; });
  }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<rt::sdl::LoopWait> wait_;
};

class LoopWaitTest : public LoopWaitFixture, public testing::WithParamInterface<const char*> {
  void SetUp() override { open(GetParam()); }
};

class LoopWaitOnX11 : public LoopWaitFixture {
  void SetUp() override { open("x11"); }
};

TEST_P(LoopWaitTest, APostFromAnotherThreadWakesTheSleepingLoop) {
  std::thread poster([this] {
    std::this_thread::sleep_for(100ms);  // the loop is asleep by then
    wait_->post(userEvent(7));
  });
  SDL_Event e;
  auto start = Clock::now();
  bool got = nextUserEvent(kLongWaitMs, e);
  double took = msSince(start);
  poster.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(e.user.code, 7);
  EXPECT_LT(took, kLongWaitMs / 2);
}

TEST_P(LoopWaitTest, EventsPostedBeforeTheWaitAreTakenInOrderWithoutSleeping) {
  wait_->post(userEvent(1));
  wait_->post(userEvent(2));
  SDL_Event first, second;
  auto start = Clock::now();
  ASSERT_TRUE(nextUserEvent(kLongWaitMs, first));
  ASSERT_TRUE(nextUserEvent(kLongWaitMs, second));
  EXPECT_LT(msSince(start), kLongWaitMs / 2);
  EXPECT_EQ(first.user.code, 1);
  EXPECT_EQ(second.user.code, 2);
}

TEST_P(LoopWaitTest, WithNothingToTakeTheWaitLastsItsTimeAndComesBackEmpty) {
  SDL_Event e;
  auto start = Clock::now();
  EXPECT_FALSE(nextUserEvent(60, e));
  EXPECT_GE(msSince(start), 60);
  EXPECT_FALSE(wait_->next(0, e));  // a zero wait only looks
}

// Posts at random moments, often while the loop is between its look at the queue and its
// sleep: each one ends the sleep it comes in, none is left for a timeout to find.
TEST_P(LoopWaitTest, EveryPostAtARandomMomentWakesTheLoop) {
  constexpr int kPosts = 300;
  std::thread poster([this] {
    std::minstd_rand random(17);
    for (int i = 0; i < kPosts; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
      wait_->post(userEvent(i));
    }
  });
  int taken = 0;
  int late = 0;
  SDL_Event e;
  while (taken < kPosts) {
    auto start = Clock::now();
    if (!nextUserEvent(1000, e)) break;
    late += msSince(start) > 500;
    EXPECT_EQ(e.user.code, taken);
    ++taken;
  }
  poster.join();
  EXPECT_EQ(taken, kPosts);
  EXPECT_EQ(late, 0);
}

// What the X server sends, here the window manager asking the window to close, wakes it too.
TEST_F(LoopWaitOnX11, TheWindowSystemWakesTheSleepingLoop) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
  Window target = info.info.x11.window;
  std::thread windowManager([target] {
    std::this_thread::sleep_for(100ms);
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = target;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, target, False, NoEventMask, &close);
    XCloseDisplay(display);  // sends what is buffered
  });
  SDL_Event e;
  auto start = Clock::now();
  bool got = nextEvent(kLongWaitMs, e, [](const SDL_Event& got) {
    return got.type == SDL_WINDOWEVENT && got.window.event == SDL_WINDOWEVENT_CLOSE;
  });
  double took = msSince(start);
  windowManager.join();
  EXPECT_TRUE(got);
  EXPECT_LT(took, kLongWaitMs / 2);
}

INSTANTIATE_TEST_SUITE_P(Drivers, LoopWaitTest, testing::Values("x11", "offscreen"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
