// runtime/webkit/webkit_webview, runtime/webkit/webkit_page: the desktop's web view.
// On WebKitGTK, under an Xvfb of the test's own: the page shows in the viewport's pixels,
// touches, keys and the wheel reach it, the viewport follows setViewport, a page left detached
// ends its processes, the page never leaves the player's site, hostile pages and servers open
// nothing outside the app's window and hold neither the loop nor the next video. Where WebKitGTK
// cannot start the card stands in: the player's address found in the HTML, a tap that opens it,
// its snapshot.
#include "runtime/webkit/webkit_webview.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <SDL.h>
#include <nlohmann/json.hpp>

#include "runtime/display/stage.h"
#include "runtime/headless/fake_http.h"
#include "runtime/headless/rig/xvfb_display.h"
#include "runtime/headless/virtual_audio_device.h"
#include "runtime/libs/sqlite_store.h"
#include "runtime/runtime.h"
#include "runtime/sdl/desktop.h"
#include "runtime/sdl/sdl_renderer.h"
#include "runtime/webkit/webkit_page.h"

#include "server/content_server.h"

#include "tests/runtime/libs/loopback.h"
#include "tests/support/sdl_events.h"

#include "tonvika_settings.h"

// Last: Xlib's macros (None, Status, Bool) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

using tonvika::testing::key;
using tonvika::testing::mouseButton;
using tonvika::testing::push;

constexpr std::uint32_t kGreen = 0xFF00FF00, kRed = 0xFFFF0000, kBlue = 0xFF0000FF,
                        kMagenta = 0xFFFF00FF;
constexpr std::uint32_t kPanel = 0xFF333333;
const char* const kPageAddress = "http://127.0.0.1:9/";
const char* const kEmbedBase = "http://127.0.0.1:9/embed/";

std::string page(const std::string& color, const std::string& more = "") {
  return "<!DOCTYPE html><html><body style=\"margin:0;height:100vh;background:" + color + "\">" +
         more + "</body></html>";
}

std::uint32_t pixelAt(const rt::PicturePtr& picture, int x, int y) {
  return picture ? picture->pixels[static_cast<std::size_t>(y) * picture->width + x] : 0;
}

bool sameArea(const rt::PicturePtr& a, const rt::PicturePtr& b, rt::Rect area) {
  for (int y = static_cast<int>(area.y); y < area.y + area.height; ++y)
    for (int x = static_cast<int>(area.x); x < area.x + area.width; ++x)
      if (pixelAt(a, x, y) != pixelAt(b, x, y)) return false;
  return true;
}

// The demo content server in this process, on a free port, with its request log kept.
class ContentServerThread {
 public:
  ContentServerThread() : server_(options(), [this](const std::string& line) { keep(line); }) {}
  std::string base() const { return server_.base(); }
  int port() const { return server_.port(); }
  std::vector<nlohmann::json> requestsTo(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& line : log_)
      if (line["path"] == path) found.push_back(line);
    return found;
  }

 private:
  static tonvika::server::Options options() {
    tonvika::server::Options o;
    o.port = 0;
    return o;
  }
  void keep(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(nlohmann::json::parse(line));
  }
  std::mutex mutex_;
  std::vector<nlohmann::json> log_;
  tonvika::server::BackgroundServer server_;  // last: it stops before the log goes
};

// A site of the test's own that answers each path with a fixed answer: the hostile pages and
// servers that a player's site could be. It answers on "localhost", another origin than the
// content server's 127.0.0.1.
class FixtureSite {
 public:
  struct Answer {
    std::string status = "200 OK";
    std::string headers;  // more header lines, each ending in \r\n
    std::string body;
  };

  explicit FixtureSite(std::map<std::string, Answer> answers)
      : answers_(std::move(answers)), listener_(tonvika::test::listenOnLoopback(16, address_)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~FixtureSite() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  std::string base() const {
    return "http://localhost:" + std::to_string(ntohs(address_.sin_port)) + "/";
  }
  int requestsTo(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count(asked_.begin(), asked_.end(), path));
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd ready{listener_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client >= 0) answer(client);
    }
  }
  void answer(int client) {
    std::string request;
    char buffer[4096];
    pollfd readable{client, POLLIN, 0};
    while (request.find("\r\n\r\n") == std::string::npos && ::poll(&readable, 1, 2000) > 0) {
      ssize_t got = read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    std::size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find_first_of(" ?", start) - start);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      asked_.push_back(path);
    }
    auto found = answers_.find(path);
    Answer reply = found != answers_.end() ? found->second : Answer{"404 Not Found", "", ""};
    std::string response = "HTTP/1.1 " + reply.status +
                           "\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                           std::to_string(reply.body.size()) + "\r\n" + reply.headers + "\r\n" +
                           reply.body;
    std::size_t sent = 0;
    while (sent < response.size()) {
      ssize_t wrote = write(client, response.data() + sent, response.size() - sent);
      if (wrote <= 0) break;
      sent += static_cast<std::size_t>(wrote);
    }
    close(client);
  }

  std::map<std::string, Answer> answers_;
  sockaddr_in address_{};
  int listener_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> asked_;
  std::thread thread_;
};

// The windows that the X server shows on its screen, as a second client sees them: a dialog or
// a menu of the page would be one; the page itself lives outside the screen.
std::vector<std::string> windowsOnScreen() {
  Display* x = XOpenDisplay(nullptr);
  if (!x) return {"(the X display cannot be opened)"};
  Window root = DefaultRootWindow(x), parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  XWindowAttributes screen;
  XGetWindowAttributes(x, root, &screen);
  std::vector<std::string> shown;
  if (XQueryTree(x, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes window;
      if (!XGetWindowAttributes(x, children[i], &window) || window.map_state != IsViewable)
        continue;
      if (window.x + window.width <= 0 || window.y + window.height <= 0 ||
          window.x >= screen.width || window.y >= screen.height)
        continue;
      char* name = nullptr;
      XFetchName(x, children[i], &name);
      shown.push_back(std::string(name ? name : "(unnamed)") + " " + std::to_string(window.width) +
                      "x" + std::to_string(window.height));
      XFree(name);
    }
    XFree(children);
  }
  XCloseDisplay(x);
  return shown;
}

// Ends the test program with a line that says why when a test is still running after `seconds`:
// a dialog's own loop inside the page's work would hold it forever.
class HangGuard {
 public:
  HangGuard(int seconds, std::string why)
      : thread_([this, seconds, why = std::move(why)] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            std::cerr << "held for " << seconds << " s: " << why << "\n";
            std::_Exit(1);
          }
        }) {}
  ~HangGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

// One X server for the whole program, as GTK keeps its connection to the end of the process.
// The first test that needs WebKitGTK starts it, so that the program's other tests start none;
// it stops after the last test.
class XvfbEnvironment : public testing::Environment {
 public:
  void TearDown() override { display_.reset(); }
  static const rt::headless::XvfbDisplay& display() {
    if (!display_) display_ = std::make_unique<rt::headless::XvfbDisplay>();
    return *display_;
  }

 private:
  static inline std::unique_ptr<rt::headless::XvfbDisplay> display_;
};

const testing::Environment* const kXvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

class RealWebView : public testing::Test {
 protected:
  void SetUp() override {
    const rt::headless::XvfbDisplay& display = XvfbEnvironment::display();
    if (!display.running()) GTEST_SKIP() << "no X display for WebKitGTK: " << display.whyNot();
    view_ = makeView(kPageAddress, kEmbedBase);
  }

  std::unique_ptr<rt::webkit::WebKitWebView> makeView(const std::string& pageAddress,
                                                      const std::string& embedBase) {
    auto open = [this](const std::string& url) {
      opened_.push_back(url);
      return true;
    };
    rt::webkit::WebKitPageSettings settings{{pageAddress, embedBase}, open};
    auto view =
        std::make_unique<rt::webkit::WebKitWebView>(open, [settings, this](std::string& whyNot) {
          auto started = rt::webkit::startWebKitPage(settings, whyNot);
          started_ = started != nullptr;
          return started;
        });
    view->setFocusListener([this](bool on) { focus_.push_back(on); });
    return view;
  }

  // Runs the page until its picture shows `color` at (x, y), for at most 15 s.
  bool showsSoon(std::uint32_t color, int x, int y, int capMs = 15000) {
    return pumpUntil([&] { return pixelAt(view_->snapshot(), x, y) == color; }, capMs);
  }
  bool pumpUntil(const std::function<bool()>& done, int capMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      view_->pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Gives the page time to do what it was told (a navigation, a redraw) when the test checks
  // that nothing changes.
  void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
  }

  void open(const std::string& html, rt::Rect viewport = {0, 0, 320, 180}) {
    view_->setViewport(viewport);
    view_->attach();
    view_->loadHtml(html);
  }

  std::unique_ptr<rt::webkit::WebKitWebView> view_;
  std::vector<std::string> opened_;
  std::vector<bool> focus_;
  bool started_ = false;
};

TEST_F(RealWebView, TheViewportShowsTheLoadedHtml) {
  view_->setViewport({0, 0, 320, 180});
  view_->attach();
  rt::PicturePtr blank = view_->snapshot();
  ASSERT_TRUE(started_) << "WebKitGTK did not start";
  view_->loadHtml(page("#00ff00"));
  ASSERT_TRUE(showsSoon(kGreen, 160, 90));
  rt::PicturePtr shown = view_->snapshot();
  EXPECT_EQ(shown->width, 320);
  EXPECT_EQ(shown->height, 180);
  EXPECT_EQ(pixelAt(blank, 160, 90), kPanel);  // before its first drawing, the player's panel
  EXPECT_EQ(pixelAt(shown, 0, 0), kGreen);
  EXPECT_EQ(pixelAt(shown, 319, 179), kGreen);
}

TEST_F(RealWebView, ATouchOnTheViewportReachesThePageAndGivesItTheFocus) {
  open(page("#00ff00",
            "<script>onclick = () => document.body.style.background = '#ff0000'</script>"),
       {40, 100, 320, 180});
  ASSERT_TRUE(showsSoon(kGreen, 160, 90));
  EXPECT_FALSE(view_->touchDown({20, 50}));  // above the viewport: the stage's touch
  EXPECT_TRUE(view_->touchDown({200, 190}));
  EXPECT_TRUE(view_->touchUp({200, 190}));
  EXPECT_TRUE(showsSoon(kRed, 160, 90));
  EXPECT_FALSE(view_->touchDown({200, 400}));  // below it: the focus goes
  EXPECT_FALSE(view_->touchUp({200, 400}));
  EXPECT_EQ(focus_, (std::vector<bool>{true, false}));
}

TEST_F(RealWebView, KeysAndTextReachThePageOnlyWhileItHasTheFocus) {
  open(page(
      "#00ff00",
      "<script>onkeydown = e => { if (e.key == 'Enter') document.body.style.background = '#0000ff';"
      " if (e.key == 'a') document.body.style.background = '#ff00ff' }</script>"));
  ASSERT_TRUE(showsSoon(kGreen, 160, 90));
  rt::KeyEvent enter;
  enter.keyCode = 13;
  enter.charCode = '\r';
  EXPECT_FALSE(view_->keyDown(enter));  // not focused: the stage's key
  EXPECT_FALSE(view_->textInput("a"));
  ASSERT_TRUE(view_->touchDown({10, 10}));
  view_->touchUp({10, 10});
  EXPECT_TRUE(view_->keyDown(enter));
  EXPECT_TRUE(view_->keyUp(enter));
  EXPECT_TRUE(showsSoon(kBlue, 160, 90));
  EXPECT_TRUE(view_->textInput("a"));
  EXPECT_TRUE(showsSoon(kMagenta, 160, 90));
}

TEST_F(RealWebView, TheWheelOverTheViewportScrollsThePage) {
  open(
      "<!DOCTYPE html><html><body style=\"margin:0\"><div "
      "style=\"height:180px;background:#00ff00\"></div>"
      "<div style=\"height:3000px;background:#ff0000\"></div></body></html>");
  ASSERT_TRUE(showsSoon(kGreen, 160, 10));
  EXPECT_FALSE(view_->wheel({160, 300}, 10));  // below the viewport: not the page's
  EXPECT_TRUE(view_->wheel({160, 90}, 10));
  EXPECT_TRUE(showsSoon(kRed, 160, 10));
}

// The player's frame with its border reaches past the page, as here: WebKit would lay its
// scrollbars over the player and fade them a step on every refresh, a new picture each time.
TEST_F(RealWebView, AnOverflowingPageShowsNoScrollbarsAndAStillOneNoNewPictures) {
  open(page("#00ff00", "<div style=\"width:330px;height:190px\"></div>"));
  ASSERT_TRUE(showsSoon(kGreen, 160, 90));
  pumpFor(200);
  {
    // Where the scrollbars would lie: along the right and the bottom edges.
    rt::PicturePtr shown = view_->snapshot();
    for (int y = 0; y < 180; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (x >= 300 || y >= 160) {
          ASSERT_EQ(pixelAt(shown, x, y), kGreen) << "at " << x << "," << y;
        }
      }
    }
  }
  const std::uint64_t settled = view_->snapshotVersion();
  pumpFor(1000);
  EXPECT_EQ(view_->snapshotVersion(), settled);
  EXPECT_TRUE(view_->changedSince(settled).empty());
}

// A page that draws in part says where; a snapshot held meanwhile stays as it was, and the view
// goes on in a picture of its own.
TEST_F(RealWebView, APageDrawnInPartSaysWhereAndAHeldSnapshotStaysAsItWas) {
  open(page("#00ff00",
            "<div id=\"box\" style=\"position:absolute;left:40px;top:30px;width:50px;"
            "height:40px;background:#00ff00\"></div>"));
  ASSERT_TRUE(showsSoon(kGreen, 160, 90));
  pumpFor(200);
  const std::uint64_t before = view_->snapshotVersion();
  rt::PicturePtr held = view_->snapshot();
  view_->loadHtml(page("#00ff00",
                       "<div style=\"position:absolute;left:40px;top:30px;width:50px;"
                       "height:40px;background:#0000ff\"></div>"));
  ASSERT_TRUE(showsSoon(kBlue, 60, 50));
  rt::PicturePtr now = view_->snapshot();
  EXPECT_NE(now, held);
  EXPECT_EQ(pixelAt(held, 60, 50), kGreen);
  EXPECT_EQ(pixelAt(now, 60, 50), kBlue);
  // The blue box lies within what changed; outside it both pictures agree.
  rt::Rect changed = view_->changedSince(before);
  ASSERT_FALSE(changed.empty());
  EXPECT_TRUE(changed.contains({40, 30}) && changed.contains({89, 69}));
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (!changed.contains({double(x), double(y)})) {
        ASSERT_EQ(pixelAt(now, x, y), pixelAt(held, x, y)) << "at " << x << "," << y;
      }
    }
  }
}

// A box of the page drawn anew where only a stripe of it looks different: the stripe is what
// changed, to the pixel, wherever it lies on the rows (at their start, at their end, one pixel
// alone).
TEST_F(RealWebView, WhatLooksDifferentIsExactlyWhatChanged) {
  struct Case {
    rt::Rect box;              // drawn anew whole
    int stripeX, stripeWidth;  // in it, the part that turns blue
  };
  const Case cases[] = {{{20, 30, 280, 40}, 17, 50},
                        {{0, 100, 200, 20}, 0, 17},
                        {{100, 5, 220, 33}, 203, 17},
                        {{10, 60, 300, 1}, 140, 1}};
  auto px = [](double v) { return std::to_string(int(v)) + "px"; };
  for (const Case& c : cases) {
    const std::string from = px(c.stripeX), to = px(c.stripeX + c.stripeWidth);
    open(page("#00ff00",
              "<div id=\"box\" style=\"position:absolute;left:" + px(c.box.x) + ";top:" +
                  px(c.box.y) + ";width:" + px(c.box.width) + ";height:" + px(c.box.height) +
                  ";background:#00ff00\"></div><script>onclick = () => "
                  "document.getElementById('box').style.background = '#00ff00 "
                  "linear-gradient(to right, transparent " +
                  from + ", #0000ff " + from + " " + to + ", transparent " + to + ")'</script>"));
    ASSERT_TRUE(showsSoon(kGreen, 160, 90));
    pumpFor(200);
    const std::uint64_t before = view_->snapshotVersion();
    view_->touchDown({200, 150});
    view_->touchUp({200, 150});
    const rt::Rect stripe{c.box.x + c.stripeX, c.box.y, double(c.stripeWidth), c.box.height};
    ASSERT_TRUE(showsSoon(kBlue, int(stripe.x), int(stripe.y))) << stripe.x << "," << stripe.y;
    pumpFor(200);
    const rt::Rect changed = view_->changedSince(before);
    EXPECT_EQ(changed.x, stripe.x) << "the stripe at " << stripe.x << "," << stripe.y;
    EXPECT_EQ(changed.y, stripe.y) << "the stripe at " << stripe.x << "," << stripe.y;
    EXPECT_EQ(changed.width, stripe.width) << "the stripe at " << stripe.x << "," << stripe.y;
    EXPECT_EQ(changed.height, stripe.height) << "the stripe at " << stripe.x << "," << stripe.y;
  }
}

TEST_F(RealWebView, TheViewportMovesAndResizesWithSetViewport) {
  SDL_Init(0);
  {
    rt::sdl::OffscreenRenderer renderer(std::string(tonvika::settings::assetDir) + "/art",
                                        view_.get());
    rt::Stage stage(400, 400);
    auto white = std::make_shared<rt::Shape>();
    white->fillRect({0, 0, 400, 400}, 0xFFFFFF);
    stage.addChild(white);
    auto screenAt = [&](int x, int y) {
      renderer.render(stage);
      return pixelAt(renderer.capture(), x, y);
    };
    open(page("#00ff00"), {0, 0, 200, 100});
    ASSERT_TRUE(showsSoon(kGreen, 100, 50));
    EXPECT_EQ(screenAt(50, 50), kGreen);

    view_->setViewport({100, 200, 300, 150});
    ASSERT_TRUE(pumpUntil(
        [&] {
          return view_->snapshot()->width == 300 && pixelAt(view_->snapshot(), 290, 140) == kGreen;
        },
        15000));
    EXPECT_EQ(screenAt(50, 50), 0xFFFFFFFFu);
    EXPECT_EQ(screenAt(150, 250), kGreen);
    EXPECT_EQ(screenAt(390, 340), kGreen);
    EXPECT_EQ(screenAt(50, 250), 0xFFFFFFFFu);
  }
  SDL_Quit();
}

struct Departure {
  const char* name;
  const char* attempt;  // a script that tries to take the page or a frame of it elsewhere
};

void PrintTo(const Departure& departure, std::ostream* os) { *os << departure.name; }

class PageStaysHome : public RealWebView, public testing::WithParamInterface<Departure> {};

TEST_P(PageStaysHome, ARefusedNavigationLeavesThePageAsItWas) {
  // Another site that answers, so a navigation that were let through would show its page.
  ContentServerThread elsewhere;
  std::string attempt = GetParam().attempt;
  std::size_t mark = attempt.find("OTHER/");
  if (mark != std::string::npos)
    attempt.replace(mark, 6, "http://localhost:" + std::to_string(elsewhere.port()) + "/");
  open(page("#00ff00", "<script>setTimeout(() => { " + attempt + " }, 100)</script>"));
  ASSERT_TRUE(showsSoon(kGreen, 160, 90));
  pumpFor(1500);
  rt::PicturePtr shown = view_->snapshot();
  EXPECT_EQ(pixelAt(shown, 160, 90), kGreen);
  EXPECT_EQ(pixelAt(shown, 10, 10), kGreen);
  EXPECT_TRUE(opened_.empty()) << opened_.front();  // no gesture: nothing goes to the browser
}

INSTANTIATE_TEST_SUITE_P(
    WebView, PageStaysHome,
    testing::Values(
        Departure{"FileAddress", "location.href = 'file:///etc/hostname'"},
        Departure{"DataAddress", "location.href = 'data:text/html,<body style=background:red>'"},
        Departure{"CustomScheme", "location.href = 'tonvika-test://page'"},
        Departure{"OtherSite", "location.href = 'OTHER/mobile/'"},
        Departure{
            "DataFrame",
            "let f = document.createElement('iframe'); f.style = 'position:absolute;left:0;top:0;"
            "width:100%;height:100%;border:0'; f.src = 'data:text/html,<body "
            "style=background:red>';"
            " document.body.append(f)"},
        Departure{
            "FileFrame",
            "let f = document.createElement('iframe'); f.style = 'position:absolute;left:0;top:0;"
            "width:100%;height:100%;border:0'; f.src = 'file:///etc/hostname'; "
            "document.body.append(f)"}),
    [](const testing::TestParamInfo<Departure>& info) { return std::string(info.param.name); });

TEST_F(RealWebView, ALinkTheUserFollowsElsewhereOpensInTheSystemBrowser) {
  open(page("#00ff00",
            "<a href=\"http://elsewhere.example/lesson\" style=\"display:block;height:90px\"></a>"
            "<a href=\"file:///etc/hostname\" style=\"display:block;height:90px\"></a>"));
  ASSERT_TRUE(showsSoon(kGreen, 160, 90));
  view_->touchDown({160, 40});
  view_->touchUp({160, 40});
  view_->touchDown({160, 130});
  view_->touchUp({160, 130});
  pumpFor(1500);
  EXPECT_EQ(opened_, std::vector<std::string>{"http://elsewhere.example/lesson"});
  EXPECT_EQ(pixelAt(view_->snapshot(), 160, 90), kGreen);
}

TEST_F(RealWebView, ThePlayerFrameLoadsFromTheEmbedHostWithTheAppsAddressAsReferrer) {
  ContentServerThread server;
  view_ = makeView(server.base(), server.base() + "embed/");
  open("<iframe id=\"player\" type=\"text/html\" width=\"100%\" height=\"100%\"src=\"" +
       server.base() +
       "embed/abc123?rel=0&fs=1&showinfo=1&modestbranding=0\" "
       "style=\"background:#333333;position:absolute;"
       "top:0px;left:0px;right:0px;bottom:0px\"> </iframe>");
  ASSERT_TRUE(pumpUntil([&] { return !server.requestsTo("/embed/aula.webm").empty(); }, 15000))
      << "the player's clip was never asked for";
  std::vector<nlohmann::json> frame = server.requestsTo("/embed/abc123");
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_EQ(frame[0].value("referer", ""), server.base());
}

// The page's processes keep their messages to themselves (a missing session bus, a missing
// subtitle encoder, GStreamer's complaints); what is missing the app says in a line of its own.
TEST_F(RealWebView, APlayingVideoLeavesOnlyTheAppsOwnLinesOnStandardError) {
  ContentServerThread server;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");  // as on this machine: no session bus to be found
  testing::internal::CaptureStderr();
  view_ = makeView(server.base(), server.base() + "embed/");
  std::string frame = "<iframe width=\"100%\" height=\"100%\" src=\"" + server.base() +
                      "embed/abc123\" style=\"position:absolute;top:0;left:0\"> </iframe>";
  open(frame);
  bool played = pumpUntil([&] { return !server.requestsTo("/embed/aula.webm").empty(); }, 15000);
  pumpFor(2000);
  view_->loadHtml("");  // a second video starts a second player
  view_->loadHtml(frame);
  pumpFor(2000);
  view_.reset();
  std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(played) << "the player's clip was never asked for";
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
    if (end > at) lines.push_back(said.substr(at, end - at));
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("tonvika: ", 0), 0u) << said;
  EXPECT_LE(lines.size(), 1u) << said;  // the session bus's line, where there is none
}

TEST_F(RealWebView, DetachingEmptiesThePageAndAttachingShowsItAgain) {
  open(page("#00ff00"));
  ASSERT_TRUE(showsSoon(kGreen, 160, 90));
  view_->detach();  // whatever the page plays stops with it
  EXPECT_TRUE(showsSoon(kPanel, 160, 90));
  view_->attach();
  EXPECT_TRUE(showsSoon(kGreen, 160, 90));
}

// This process's children that still run, the X server left out: the page's processes.
int pageProcesses() {
  int count = 0;
  const pid_t xServer = XvfbEnvironment::display().pid();
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    char state = 0;
    long parent = 0;
    fields >> state >> parent;
    if (parent == getpid() && state != 'Z' && std::atol(entry.path().filename().c_str()) != xServer)
      ++count;
  }
  return count;
}

// A page left for a while ends with its processes; attached again, it starts afresh.
TEST_F(RealWebView, ALeftPageEndsItsProcessesAndComesBackWhenAttached) {
  open(page("#00ff00"));
  ASSERT_TRUE(showsSoon(kGreen, 160, 90));
  EXPECT_GT(pageProcesses(), 0);
  view_->detach();
  EXPECT_TRUE(pumpUntil([] { return pageProcesses() == 0; },
                        int(rt::webkit::WebKitWebView::kEndLeftPageMs) + 1000));
  view_->attach();
  EXPECT_TRUE(showsSoon(kGreen, 160, 90));
}

// Pages that would have GTK open a window of its own, which would stand on the desktop outside
// the app's window and take its input: a tap on each, and nothing shows on the screen.
struct OwnWindow {
  const char* name;
  const char* body;  // fills the viewport; the test taps its middle
};

void PrintTo(const OwnWindow& window, std::ostream* os) { *os << window.name; }

class NoWindowOfItsOwn : public RealWebView, public testing::WithParamInterface<OwnWindow> {};

TEST_P(NoWindowOfItsOwn, ATapOpensNothingOutsideTheAppsWindow) {
  HangGuard guard(60, "a dialog of the page runs its own loop");
  open(page("#00ff00", GetParam().body));
  ASSERT_TRUE(showsSoon(kGreen, 5, 5));
  ASSERT_EQ(windowsOnScreen(), std::vector<std::string>{});
  view_->touchDown({160, 90});
  view_->touchUp({160, 90});
  pumpFor(1500);
  EXPECT_EQ(windowsOnScreen(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    WebView, NoWindowOfItsOwn,
    testing::Values(
        OwnWindow{"SelectMenu",
                  "<select style=\"position:absolute;left:20px;top:20px;width:280px;height:140px\">"
                  "<option>Dó</option><option>Ré</option><option>Mi</option></select>"},
        OwnWindow{"ColorChooser",
                  "<input type=\"color\" style=\"position:absolute;left:20px;top:20px;"
                  "width:280px;height:140px\">"},
        OwnWindow{"PrintDialog", "<script>onclick = () => print()</script>"}),
    [](const testing::TestParamInfo<OwnWindow>& info) { return std::string(info.param.name); });

// With its menu refused, a <select> still takes the keys: Down picks the next option (blue) and
// the select shows it.
TEST_F(RealWebView, ASelectWithoutItsMenuChangesWithTheKeys) {
  open(page("#00ff00",
            "<select onchange=\"document.body.style.background = this.value\" style=\"position:"
            "absolute;left:20px;top:20px;width:280px;height:140px\"><option value=\"#00ff00\">"
            "Dó</option><option value=\"#0000ff\">Ré</option></select>"));
  ASSERT_TRUE(showsSoon(kGreen, 5, 5));
  view_->touchDown({160, 90});
  view_->touchUp({160, 90});
  pumpFor(500);
  rt::PicturePtr before = view_->snapshot();
  rt::KeyEvent down;
  down.keyCode = 40;
  view_->keyDown(down);
  view_->keyUp(down);
  EXPECT_TRUE(showsSoon(kBlue, 5, 5));
  rt::Rect optionText{24, 70, 120, 40};
  EXPECT_TRUE(pumpUntil([&] { return !sameArea(before, view_->snapshot(), optionText); }, 3000))
      << "the select still shows its first option";
  EXPECT_EQ(windowsOnScreen(), std::vector<std::string>{});
}

// The player's site asks for a login: the request is refused without a password, and WebKit
// draws no login box over the player (the frame stays empty over the green page).
TEST_F(RealWebView, ASiteThatAsksForALoginGetsNone) {
  FixtureSite site(
      {{"/embed/locked",
        {"401 Unauthorized", "WWW-Authenticate: Basic realm=\"Digite sua senha\"\r\n", "Negado"}}});
  view_ = makeView(kPageAddress, site.base() + "embed/");
  open(page("#00ff00", "<iframe src=\"" + site.base() +
                           "embed/locked\" style=\"position:absolute;left:0;top:0;width:100%;"
                           "height:100%;border:0\"></iframe>"));
  ASSERT_TRUE(pumpUntil([&] { return site.requestsTo("/embed/locked") > 0; }, 15000));
  pumpFor(1500);
  rt::PicturePtr shown = view_->snapshot();
  for (rt::Point at : {rt::Point{5, 5}, {160, 90}, {314, 174}, {100, 120}, {220, 60}})
    EXPECT_EQ(pixelAt(shown, static_cast<int>(at.x), static_cast<int>(at.y)), kGreen)
        << "at " << at.x << ", " << at.y;
  EXPECT_EQ(site.requestsTo("/embed/locked"), 1);  // never asked again with a password
}

struct FrameMove {
  const char* name;
  const char* script;  // run in the player's frame; PAGE stands for the page's address
  bool onTap;  // run when the user taps the frame (only then does WebKit let a frame move the
               // top to another site), else on its own
};

void PrintTo(const FrameMove& move, std::ostream* os) { *os << move.name; }

class FrameStaysInItsPlace : public RealWebView, public testing::WithParamInterface<FrameMove> {};

// The top page is the app's HTML (green) and the player's frame (blue) takes its right half; a
// frame may move neither the top page nor itself to the page's address.
TEST_P(FrameStaysInItsPlace, AFrameNeverMovesTheTopPage) {
  ContentServerThread content;  // its root answers, so a page that went there would show it
  std::string script = GetParam().script;
  std::size_t mark = script.find("PAGE");
  if (mark != std::string::npos) script.replace(mark, 4, "'" + content.base() + "'");
  FixtureSite site(
      {{"/embed/mover",
        {"200 OK", "",
         page("#0000ff", GetParam().onTap
                             ? "<script>onclick = () => { " + script + " }</script>"
                             : "<script>setTimeout(() => { " + script + " }, 100)</script>")}},
       {"/embed/other", {"200 OK", "", page("#ff0000")}}});
  view_ = makeView(content.base(), site.base() + "embed/");
  open(page("#00ff00", "<iframe src=\"" + site.base() +
                           "embed/mover\" style=\"position:absolute;left:50%;top:0;width:50%;"
                           "height:100%;border:0\"></iframe>"));
  ASSERT_TRUE(showsSoon(kBlue, 240, 90));
  ASSERT_EQ(pixelAt(view_->snapshot(), 80, 90), kGreen);
  if (GetParam().onTap) {
    view_->touchDown({240, 90});
    view_->touchUp({240, 90});
  }
  pumpFor(2000);
  rt::PicturePtr shown = view_->snapshot();
  EXPECT_EQ(pixelAt(shown, 80, 90), kGreen);
  EXPECT_EQ(pixelAt(shown, 240, 90), kBlue);
  EXPECT_TRUE(content.requestsTo("/").empty()) << "the content server's root was fetched";
  EXPECT_TRUE(opened_.empty()) << opened_.front();
}

INSTANTIATE_TEST_SUITE_P(
    WebView, FrameStaysInItsPlace,
    testing::Values(FrameMove{"TopToThePageAddress", "top.location.href = PAGE", false},
                    FrameMove{"TopToThePlayersSiteOnATap",
                              "top.location.href = location.origin + '/embed/other'", true},
                    FrameMove{"ItselfToThePageAddress", "location.href = PAGE", false}),
    [](const testing::TestParamInfo<FrameMove>& info) { return std::string(info.param.name); });

// A page spinning in a script that never ends is found unresponsive and ended, and standard
// error says so once: the next video plays in a fresh page, whether it comes at once (the page
// is found out on the load) or later (the page is found out while it is left alone).
class UnresponsivePage : public RealWebView, public testing::WithParamInterface<bool> {};

TEST_P(UnresponsivePage, IsEndedAndTheNextVideoStartsAFreshOne) {
  bool leftAlone = GetParam();
  open(page("#00ff00", "<script>setTimeout(() => { for (;;) {} }, 300)</script>"));
  ASSERT_TRUE(showsSoon(kGreen, 160, 90));
  pumpFor(1000);
  testing::internal::CaptureStderr();
  if (leftAlone) pumpFor(15000);
  std::string saidAlone = leftAlone ? testing::internal::GetCapturedStderr() : "";
  if (leftAlone) testing::internal::CaptureStderr();
  view_->detach();  // the next video, as the app's player opens it
  view_->loadHtml(page("#0000ff"));
  view_->attach();
  bool fresh = showsSoon(kBlue, 160, 90, 20000);
  std::string said = saidAlone + testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fresh) << "the next video shows the frozen page";
  EXPECT_EQ(said, "tonvika: the web view's page stopped answering and was ended\n");
  if (leftAlone) {
    EXPECT_NE(saidAlone, "") << "the page was not found out while left alone";
  }
}

INSTANTIATE_TEST_SUITE_P(WebView, UnresponsivePage, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "LeftAlone" : "NextVideoAtOnce");
                         });

// The desktop and its loop on SDL's offscreen driver, with the web view's page on the Xvfb.
rt::sdl::DesktopOptions loopOptions() {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  rt::sdl::DesktopOptions options;
  options.screenWidth = 360;
  options.screenHeight = 640;
  options.zoom = 0.5;  // a 180 x 320 window
  options.webPageAddress = kPageAddress;
  options.embedBase = kEmbedBase;
  return options;
}

rt::Runtime makeRuntime(rt::sdl::Desktop& desktop, std::unique_ptr<rt::Http> http) {
  rt::Platform platform = desktop.makePlatform();
  platform.http = std::move(http);
  platform.audio = rt::headless::makeVirtualAudio().engine;
  platform.stores =
      std::make_unique<rt::libs::SqliteStoreOpener>(testing::TempDir() + "/tonvika-webview-stores");
  return rt::Runtime(std::move(platform));
}

// The desktop's loop hands the web view what lands on it and the stage the rest.
TEST_F(RealWebView, TheDesktopLoopRoutesTouchesAndKeysBetweenThePageAndTheStage) {
  rt::sdl::Desktop desktop(loopOptions());
  rt::Runtime runtime = makeRuntime(desktop, std::make_unique<rt::headless::FakeHttp>());

  auto pad = std::make_shared<rt::Shape>();
  pad->fillRect({0, 0, 360, 640}, 0x334B65);
  runtime.stage().addChild(pad);
  std::vector<rt::Point> stageTouches;
  rt::ListenerHandle touches = pad->addListener(
      rt::EventType::TouchDown, [&](rt::Event& e) { stageTouches.push_back(e.stagePos); });
  std::vector<int> stageKeys;
  rt::ListenerHandle keys =
      runtime.stage().addKeyDown([&](const rt::KeyEvent& e) { stageKeys.push_back(e.keyCode); });
  rt::WebView& web = runtime.webView();
  std::vector<bool> focus;
  web.setFocusListener([&](bool on) { focus.push_back(on); });
  web.setViewport({0, 0, 360, 200});
  web.attach();
  web.loadHtml(page("#00ff00",
                    "<script>onclick = () => document.body.style.background = '#ff0000'</script>"));

  int frames = 0;
  rt::Subscription script = runtime.scheduler().onFrame([&] {
    ++frames;
    rt::PicturePtr shown = web.snapshot();
    // still loading
    if (frames < 2000 && pixelAt(shown, 180, 100) != kGreen && focus.empty()) return;
    if (focus.empty()) {
      push(mouseButton(SDL_MOUSEBUTTONDOWN, 90, 50));  // window pixels: on the viewport
      push(mouseButton(SDL_MOUSEBUTTONUP, 90, 50));
      push(key(SDL_KEYDOWN, SDL_SCANCODE_G, SDLK_g));
    } else if (focus.size() == 1 && (pixelAt(shown, 180, 100) == kRed || frames > 4000)) {
      push(mouseButton(SDL_MOUSEBUTTONDOWN, 90, 200));  // below it: the stage's
      push(mouseButton(SDL_MOUSEBUTTONUP, 90, 200));
      push(key(SDL_KEYDOWN, SDL_SCANCODE_G, SDLK_g));
    } else if (focus.size() == 2) {
      push(SDL_Event{SDL_QUIT});
    }
  });
  desktop.run(runtime);

  EXPECT_EQ(focus, (std::vector<bool>{true, false}));
  ASSERT_EQ(stageTouches.size(), 1u);
  EXPECT_DOUBLE_EQ(stageTouches[0].y, 400);
  EXPECT_EQ(stageKeys, std::vector<int>{71});          // the first G went to the focused page
  EXPECT_EQ(pixelAt(web.snapshot(), 180, 100), kRed);  // the page took the click
  // Nothing on the stage changed: the page's new picture alone had the window drawn again.
  EXPECT_EQ(pixelAt(runtime.renderer()->capture(), 180, 100), kRed);
}

// The network as the loop sees it: the runtime polls it once on every turn of the loop.
class CountingHttp : public rt::headless::FakeHttp {
 public:
  void poll() override {
    ++turns;
    if (onTurn) onTurn();
  }
  std::atomic<int> turns{0};
  std::function<void()> onTurn;
};

// A still page's work wakes the loop when it comes, and otherwise the loop sleeps.
TEST_F(RealWebView, AStillPageLetsTheDesktopLoopSleep) {
  rt::sdl::Desktop desktop(loopOptions());
  auto http = std::make_unique<CountingHttp>();
  CountingHttp& network = *http;
  rt::Runtime runtime = makeRuntime(desktop, std::move(http));
  rt::WebView& web = runtime.webView();
  web.setViewport({0, 0, 360, 200});
  web.attach();
  web.loadHtml(page("#00ff00"));
  std::atomic<bool> shown{false};
  // Looked at on every turn: a frame listener would itself keep the loop turning.
  network.onTurn = [&] {
    if (pixelAt(web.snapshot(), 180, 100) == kGreen) shown = true;
  };
  int turnsStill = -1;
  std::thread watch([&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!shown && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the page settles
    int before = network.turns;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    turnsStill = network.turns - before;
    push(SDL_Event{SDL_QUIT});
  });
  desktop.run(runtime);
  watch.join();
  ASSERT_TRUE(shown) << "the page never showed";
  EXPECT_LE(turnsStill, 20);  // a few a second, where pumping the page every 8 ms took 250
}

// A page that prints gets no print dialog, whose own loop would hold the app's: a key pressed
// right after reaches the stage within a second.
TEST_F(RealWebView, APageThatPrintsLeavesTheDesktopLoopFree) {
  HangGuard guard(60, "the print dialog holds the app's loop");
  rt::sdl::Desktop desktop(loopOptions());
  rt::Runtime runtime = makeRuntime(desktop, std::make_unique<rt::headless::FakeHttp>());
  using Clock = std::chrono::steady_clock;
  Clock::time_point pressed, heard;
  rt::ListenerHandle keys = runtime.stage().addKeyDown([&](const rt::KeyEvent&) {
    heard = Clock::now();
    push(SDL_Event{SDL_QUIT});
  });
  rt::WebView& web = runtime.webView();
  web.setViewport({0, 0, 360, 200});
  web.attach();
  // Red once print() has come back.
  web.loadHtml(page("#00ff00",
                    "<script>setTimeout(() => { print(); document.body.style.background = "
                    "'#ff0000' }, 200)</script>"));
  Clock::time_point giveUp = Clock::now() + std::chrono::seconds(20);
  rt::Subscription script = runtime.scheduler().onFrame([&] {
    if (pressed == Clock::time_point() && pixelAt(web.snapshot(), 180, 100) == kRed) {
      pressed = Clock::now();
      push(key(SDL_KEYDOWN, SDL_SCANCODE_G, SDLK_g));
    }
    if (Clock::now() > giveUp) push(SDL_Event{SDL_QUIT});
  });
  desktop.run(runtime);

  ASSERT_NE(pressed, Clock::time_point()) << "print() never came back";
  ASSERT_NE(heard, Clock::time_point()) << "the key never reached the stage";
  EXPECT_LT(heard - pressed, std::chrono::seconds(1));
  EXPECT_EQ(windowsOnScreen(), std::vector<std::string>{});
}

TEST(WebViewFallback, WithoutADisplayTheCardStandsInAndSaysSoOnce) {
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  std::vector<std::string> opened;
  auto open = [&](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  rt::webkit::WebKitPageSettings settings{{kPageAddress, kEmbedBase}, open};
  rt::webkit::WebKitWebView view(open, [settings](std::string& whyNot) {
    return rt::webkit::startWebKitPage(settings, whyNot);
  });
  view.setViewport({0, 0, 320, 180});
  testing::internal::CaptureStderr();
  view.attach();
  view.loadHtml("<iframe src=\"http://127.0.0.1:9/embed/v1\"> </iframe>");
  view.loadHtml("<iframe src=\"http://127.0.0.1:9/embed/v2\"> </iframe>");
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("tonvika: no embedded web view (no X display"), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  rt::PicturePtr card = view.snapshot();
  EXPECT_EQ(pixelAt(card, 0, 0), kPanel);
  EXPECT_NE(pixelAt(card, 130, 90), kPanel);  // the play button
  view.touchDown({130, 90});
  view.touchUp({130, 90});
  EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1:9/embed/v2"});
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
}

TEST(WebViewCard, FindsThePlayersAddressInTheHtml) {
  std::string html =
      "<iframe id=\"player\" type=\"text/html\" width=\"100%\" "
      "height=\"100%\"src=\"https://example.org/embed/"
      "abc?rel=0&fs=1\" style=\"background:#333333\"> </iframe>";
  EXPECT_EQ(rt::webkit::embedAddress(html), "https://example.org/embed/abc?rel=0&fs=1");
  EXPECT_EQ(rt::webkit::embedAddress("<iframe src=\"https://a.example/x?a=1&amp;b=2\"></iframe>"),
            "https://a.example/x?a=1&b=2");
  EXPECT_EQ(rt::webkit::embedAddress("<p>no player</p>"), "");
  EXPECT_EQ(rt::webkit::embedAddress("<iframe src=\"https://unterminated"), "");
}

TEST(WebViewCard, TapOnTheAttachedCardOpensThePlayerAndTakesTheFocus) {
  std::vector<std::string> opened;
  std::vector<bool> focus;
  rt::webkit::WebKitWebView view([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  view.setFocusListener([&](bool on) { focus.push_back(on); });
  view.setViewport({0, 100, 1080, 600});
  view.loadHtml("<iframe src=\"https://example.org/embed/v1?rel=0\"> </iframe>");

  EXPECT_FALSE(view.touchDown({500, 300}));  // not attached: the stage's touch
  view.attach();
  EXPECT_TRUE(view.touchDown({500, 300}));
  EXPECT_TRUE(view.touchUp({510, 305}));
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/embed/v1?rel=0"});
  EXPECT_FALSE(view.touchDown({500, 900}));  // below the viewport: focus goes
  EXPECT_FALSE(view.touchUp({500, 900}));
  EXPECT_EQ(focus, (std::vector<bool>{true, false}));

  // Pressed on the card and released off it: the view's touch, and nothing is opened.
  EXPECT_TRUE(view.touchDown({500, 300}));
  EXPECT_TRUE(view.touchUp({500, 900}));
  EXPECT_EQ(opened.size(), 1u);
}

// The card lies above the stage, so the screen must be drawn again whenever it comes, moves
// or goes; a detached view that moves changes nothing on the screen. The main loop asks on
// every turn.
TEST(WebViewCard, SaysWhenWhatItShowsOverTheStageChanges) {
  rt::webkit::WebKitWebView view([](const std::string&) { return true; });
  view.setViewport({0, 92, 1080, 608});
  EXPECT_FALSE(view.pump());
  view.attach();
  EXPECT_TRUE(view.pump());
  EXPECT_FALSE(view.pump());
  view.setViewport({0, 100, 1200, 675});
  EXPECT_TRUE(view.pump());
  view.loadHtml("<iframe src=\"https://example.org/embed/v1\"> </iframe>");
  EXPECT_FALSE(view.pump());  // the card looks the same for every video
  view.detach();
  EXPECT_TRUE(view.pump());
  view.detach();
  view.setViewport({0, 92, 1080, 608});
  EXPECT_FALSE(view.pump());
}

TEST(WebViewCard, SnapshotIsTheViewportsSizeAndShowsTheCard) {
  rt::webkit::WebKitWebView view([](const std::string&) { return true; });
  view.setViewport({10, 20, 320, 180});
  rt::PicturePtr shot = view.snapshot();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, 320);
  EXPECT_EQ(shot->height, 180);
  EXPECT_EQ(shot->pixels[0], 0xFF333333u);               // the dark panel
  EXPECT_EQ(shot->pixels[90 * 320 + 130] >> 24, 0xFFu);  // opaque everywhere
  EXPECT_NE(shot->pixels[90 * 320 + 130], 0xFF333333u);  // the play button in the middle
}

}  // namespace
