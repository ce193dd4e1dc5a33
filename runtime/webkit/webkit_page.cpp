#include "runtime/webkit/webkit_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace rt::webkit {
namespace {

// A page with a lot to do cannot hold the app's loop for longer than this many dispatches.
constexpr int kMaxDispatches = 64;
// While another thread holds GLib's main context, the loop looks at it again this soon.
constexpr int kContextBusyMs = 8;
// The page is laid out this many CSS pixels across, as a phone's browser lays it out.
constexpr double kCssPixelsAcross = 480;
// WebKitGTK lets a page start media only in a toplevel that is not a GtkOffscreenWindow, so
// the page lives in a popup window placed outside every screen and is drawn from there into
// the app's own picture: nothing of it ever shows on the desktop.
constexpr int kOutsideEveryScreen = -32000;
// The page is asked this often to run an empty script; one still unanswered at the next turn
// means a page that no longer answers (WebKit itself looks only on loads and input events).
constexpr guint kWatchSeconds = 3;
// Until the page draws, it shows the player's own background.
constexpr GdkRGBA kBackground{0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0, 1};
const char* const kPageKey = "tonvika-page";
// The page says what changed since any of its last few pictures; older ones get all of it.
constexpr std::size_t kKeptChanges = 16;

struct KeyName {
  int keyCode;
  guint keyval;
};

// The keys without a character that a page reacts to, by the app's key code.
constexpr KeyName kKeys[] = {
    {8, GDK_KEY_BackSpace}, {9, GDK_KEY_Tab},      {13, GDK_KEY_Return},    {27, GDK_KEY_Escape},
    {32, GDK_KEY_space},    {33, GDK_KEY_Page_Up}, {34, GDK_KEY_Page_Down}, {35, GDK_KEY_End},
    {36, GDK_KEY_Home},     {37, GDK_KEY_Left},    {38, GDK_KEY_Up},        {39, GDK_KEY_Right},
    {40, GDK_KEY_Down},     {45, GDK_KEY_Insert},  {46, GDK_KEY_Delete},
};

guint keyvalFor(const KeyEvent& key) {
  if (key.keyCode >= 65 && key.keyCode <= 90) return GDK_KEY_a + (key.keyCode - 65);
  if (key.keyCode >= 48 && key.keyCode <= 57) return GDK_KEY_0 + (key.keyCode - 48);
  if (key.keyCode >= 112 && key.keyCode <= 123) return GDK_KEY_F1 + (key.keyCode - 112);
  for (const KeyName& k : kKeys)
    if (k.keyCode == key.keyCode) return k.keyval;
  return 0;
}

// A key that types a character arrives again as text; only shortcuts go as keys.
bool arrivesAsText(const KeyEvent& key) { return key.charCode >= 0x20 && !key.ctrl; }

// The module links no more than WebKitGTK: the runtime's geometry code is not in it.
Rect enclosing(const Rect& a, const Rect& b) {
  const double x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

// The pictures compared here are opaque: a drawn pixel is taken with full alpha.
constexpr std::uint32_t kOpaque = 0xFF000000u;
// Rows are compared this many pixels at a time, which the compiler does in a few vector steps:
// most of a playing video's rows differ late or not at all.
constexpr int kCompared = 16;

bool blockDiffers(const std::uint32_t* drawn, const std::uint32_t* shown) {
  std::uint32_t differs = 0;
  for (int i = 0; i < kCompared; ++i) differs |= (drawn[i] | kOpaque) ^ shown[i];
  return differs != 0;
}

// The first x in [from, to) where the drawn row differs from the shown one; `to` when none.
int firstDifference(const std::uint32_t* drawn, const std::uint32_t* shown, int from, int to) {
  int x = from;
  while (x + kCompared <= to && !blockDiffers(drawn + x, shown + x)) x += kCompared;
  while (x < to && (drawn[x] | kOpaque) == shown[x]) ++x;
  return x;
}

// The last x in [from, to) where the rows differ, given that they differ at `from`.
int lastDifference(const std::uint32_t* drawn, const std::uint32_t* shown, int from, int to) {
  int end = to;
  while (end - kCompared > from && !blockDiffers(drawn + end - kCompared, shown + end - kCompared))
    end -= kCompared;
  int last = end - 1;
  while ((drawn[last] | kOpaque) == shown[last]) --last;
  return last;
}

guint32 eventTime() { return static_cast<guint32>(g_get_monotonic_time() / 1000); }

template <typename T>
struct Unref {
  void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref<T>>;

struct EventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using EventPtr = std::unique_ptr<GdkEvent, EventFree>;

struct SurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

struct RegionFree {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using RegionPtr = std::unique_ptr<cairo_region_t, RegionFree>;

// WebKit starts the page's processes (web content, network) from calls on this thread, and they
// inherit the app's standard error: what they would say there (no session bus for the
// desktop's media keys, no subtitle encoder, GStreamer's complaints) is not for the user, so
// for the length of such a call standard error is /dev/null. Another thread's line written
// meanwhile would be lost: the calls are short, and the app's threads say nothing then.
class ChildrenSpeakToNull {
 public:
  ChildrenSpeakToNull() : saved_(dup(STDERR_FILENO)) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~ChildrenSpeakToNull() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  ChildrenSpeakToNull(const ChildrenSpeakToNull&) = delete;
  ChildrenSpeakToNull& operator=(const ChildrenSpeakToNull&) = delete;

 private:
  int saved_;
};

// The page's player hands its title and controls to the desktop's media keys over the session
// bus; where there is none its processes would say so on every video, the app says it once.
void sayIfNoSessionBus() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address)
    std::cerr << "tonvika: no D-Bus session bus (" << (error ? error->message : "none found")
              << "); the desktop's media keys do not reach the videos\n";
  g_clear_error(&error);
  g_free(address);
}

bool startGtk(std::string& whyNot) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    whyNot = "no X display: DISPLAY is not set";
    return false;
  }
  // GTK is started once per process, by the first page; it would warn on every later start.
  static bool started = false;
  if (started) return true;
  // The popup must stay outside the screens, which only X lets a program say.
  gdk_set_allowed_backends("x11");
  // The app reads and writes numbers in the C locale.
  gtk_disable_setlocale();
  if (!gtk_init_check(nullptr, nullptr)) {
    whyNot = std::string("GTK cannot open the X display ") + display;
    return false;
  }
  started = true;
  sayIfNoSessionBus();
  return true;
}

class WebKitPage : public WebPage {
 public:
  explicit WebKitPage(WebKitPageSettings settings);
  ~WebKitPage() override;
  WebKitPage(const WebKitPage&) = delete;
  WebKitPage& operator=(const WebKitPage&) = delete;

  void resize(int width, int height) override;
  void load(const std::string& html) override;
  PicturePtr picture() override;
  std::uint64_t pictureVersion() const override { return version_; }
  Rect changedSince(std::uint64_t version) const override;
  void pointerDown(Point at) override { sendButton(GDK_BUTTON_PRESS, at); }
  void pointerMove(Point at, bool held) override;
  void pointerUp(Point at) override { sendButton(GDK_BUTTON_RELEASE, at); }
  void wheel(Point at, double lines) override;
  void focus(bool focused) override;
  void key(const KeyEvent& key, bool down) override;
  void text(const std::string& utf8) override;
  bool pump() override;
  Wait nextWait() override;

 private:
  static void onInvalidate(GdkWindow* window, cairo_region_t* region);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
  static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer);
  static gboolean onColorChooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer);
  static gboolean onOptionMenu(WebKitWebView*, WebKitOptionMenu* menu, GdkEvent*, GdkRectangle*,
                               gpointer);
  static gboolean closeMenu(gpointer menu);
  static gboolean onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer);
  static gboolean onRefuse(WebKitWebView*, gpointer, gpointer) { return TRUE; }
  static gboolean onPopupDraw(GtkWidget*, cairo_t*, gpointer) { return TRUE; }
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void onResponsiveness(WebKitWebView* view, GParamSpec*, gpointer self);
  static gboolean onWatch(gpointer self);
  static void onProbeAnswered(GObject* view, GAsyncResult* result, gpointer self);
  static void onProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  static gboolean onResponse(WebKitResponsePolicyDecision* decision);
  void decide(WebKitPolicyDecision* decision, Navigation verdict, const std::string& url);
  void endUnresponsivePage();
  void show(const std::string& html);
  void connectSignals();
  void placeOutsideTheScreens();
  void hideScrollbars();

  EventPtr newEvent(GdkEventType type, GdkDevice* device) const;
  GdkDevice* pointer() const;
  GdkDevice* keyboard() const;
  void sendButton(GdkEventType type, Point at);
  void sendKey(GdkEventType type, guint keyval, guint state);
  void damageAll();
  // Reads back what the page drew where it drew; true when the picture has changed.
  bool redraw();
  // Writes `box` of surface_ into the picture where it differs; returns the box around that.
  Rect store(const cairo_rectangle_int_t& box);

  WebKitPageSettings settings_;
  GPtr<WebKitWebContext> context_;
  GtkWidget* window_ = nullptr;  // owns the view
  GtkWidget* view_ = nullptr;
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface_;  // GTK's drawing, read back from
  int width_ = 0, height_ = 0;
  bool held_ = false;
  bool changed_ = true;                      // the page may have drawn since the readback
  RegionPtr damage_{cairo_region_create()};  // where it drew, in its pixels
  bool laidOutShown_ = false;                // the picture shows the laid-out view
  std::shared_ptr<Picture> picture_;
  std::uint64_t version_ = 0;
  std::deque<std::pair<std::uint64_t, Rect>> changes_;  // the last versions, where each changed
  std::string html_;                                    // what the app last loaded
  bool ownLoadAsked_ = false;  // the app's load has yet to pass the navigation policy
  bool ownLoadShown_ = false;  // the app's last load has been committed by a live process
  GPtr<GCancellable> probes_{g_cancellable_new()};  // cancelled with the page
  guint watch_ = 0;
  bool probeUnanswered_ = false;
};

// What the page may do: run the player's script and play its media, nothing more.
GPtr<WebKitSettings> pageSettings() {
  return GPtr<WebKitSettings>(webkit_settings_new_with_settings(
      "enable-javascript", TRUE,  // the embedded player is a script
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
      "enable-developer-extras", FALSE, "enable-write-console-messages-to-stdout", FALSE,
      "javascript-can-open-windows-automatically", FALSE, "javascript-can-access-clipboard", FALSE,
      "enable-back-forward-navigation-gestures", FALSE,
      // A full-screen player would be a window of its own, on top of the desktop.
      "enable-fullscreen", FALSE, "enable-media-stream", FALSE, "enable-webrtc", FALSE,
      "media-playback-requires-user-gesture", FALSE,
      // The page is read back into the app's picture: drawn by the CPU its process costs about
      // an eighth of what the GL path costs where Mesa rasterises in software (4 against 32 ms
      // of CPU per refresh, measured with the player's clip playing).
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr));
}

WebKitPage::WebKitPage(WebKitPageSettings settings)
    : settings_(std::move(settings)), context_(webkit_web_context_new_ephemeral()) {
  // Nothing the page does is kept on disk, and it has no cache to fill.
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Opening a video is the user's gesture: its player may start with sound.
  GPtr<WebKitWebsitePolicies> policies(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  view_ =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "settings",
                              pageSettings().get(), "website-policies", policies.get(), nullptr));
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view_), &kBackground);
  hideScrollbars();
  connectSignals();
  placeOutsideTheScreens();
  watch_ = g_timeout_add_seconds(kWatchSeconds, &WebKitPage::onWatch, this);
}

void WebKitPage::placeOutsideTheScreens() {
  window_ = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_move(GTK_WINDOW(window_), kOutsideEveryScreen, kOutsideEveryScreen);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), TRUE);
  gtk_container_add(GTK_CONTAINER(window_), view_);
  // Nothing of the popup is ever seen: GTK does not paint it into its X window (each of the
  // page's pictures would go to the X server for nothing). The app draws the view itself.
  g_signal_connect(window_, "draw", G_CALLBACK(&WebKitPage::onPopupDraw), nullptr);
  resize(1, 1);
  gtk_widget_show_all(window_);
  GdkWindow* drawn = gtk_widget_get_window(window_);
  g_object_set_data(G_OBJECT(drawn), kPageKey, this);
  gdk_window_set_invalidate_handler(drawn, &WebKitPage::onInvalidate);
}

// The player's frame fills the page and its border reaches a few pixels past it, so the page
// can scroll a little: WebKit would lay its scrollbars over the player and fade them a step at
// every refresh, each step a new picture to read back and show. The page still scrolls.
void WebKitPage::hideScrollbars() {
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      ":root { scrollbar-width: none; }", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(
      webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view_)), sheet);
  webkit_user_style_sheet_unref(sheet);
}

WebKitPage::~WebKitPage() {
  g_source_remove(watch_);
  g_cancellable_cancel(probes_.get());
  g_object_set_data(G_OBJECT(gtk_widget_get_window(window_)), kPageKey, nullptr);
  gtk_widget_destroy(window_);
  // Lets the page's processes hear that it is gone before the context goes.
  for (int i = 0; i < kMaxDispatches && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

void WebKitPage::connectSignals() {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebKitPage::onDecidePolicy), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(&WebKitPage::onPermission), nullptr);
  g_signal_connect(view_, "run-file-chooser", G_CALLBACK(&WebKitPage::onFileChooser), nullptr);
  g_signal_connect(view_, "run-color-chooser", G_CALLBACK(&WebKitPage::onColorChooser), nullptr);
  // No menu of the browser's own (open in a new window, save, inspect), no dialog boxes: GTK
  // would open them as windows of their own on the desktop, and a dialog would run its own
  // loop inside the app's. A <select> stays usable with the keys.
  g_signal_connect(view_, "context-menu", G_CALLBACK(&WebKitPage::onRefuse), nullptr);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(&WebKitPage::onRefuse), nullptr);
  g_signal_connect(view_, "print", G_CALLBACK(&WebKitPage::onRefuse), nullptr);
  g_signal_connect(view_, "show-option-menu", G_CALLBACK(&WebKitPage::onOptionMenu), nullptr);
  // WebKit would draw its own login box over the player, with the server's words in it.
  g_signal_connect(view_, "authenticate", G_CALLBACK(&WebKitPage::onAuthenticate), nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebKitPage::onLoadChanged), this);
  g_signal_connect(view_, "notify::is-web-process-responsive",
                   G_CALLBACK(&WebKitPage::onResponsiveness), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&WebKitPage::onProcessEnded),
                   nullptr);
}

void WebKitPage::resize(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  gtk_widget_set_size_request(view_, width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view_), std::max(1.0, width / kCssPixelsAcross));
  surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  damageAll();
}

void WebKitPage::damageAll() {
  const cairo_rectangle_int_t all{0, 0, width_, height_};
  cairo_region_union_rectangle(damage_.get(), &all);
  changed_ = true;
}

void WebKitPage::load(const std::string& html) {
  html_ = html;
  show(html);
}

void WebKitPage::show(const std::string& html) {
  ChildrenSpeakToNull quiet;  // a load may start the page's processes
  ownLoadAsked_ = !html.empty();
  ownLoadShown_ = false;
  if (html.empty())
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), "about:blank");
  else
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view_), html.c_str(),
                              settings_.rules.pageAddress.c_str());
}

PicturePtr WebKitPage::picture() {
  if (changed_ || !picture_) redraw();
  return picture_;
}

bool WebKitPage::pump() {
  for (int i = 0; i < kMaxDispatches && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  return changed_ && redraw();
}

Rect WebKitPage::changedSince(std::uint64_t version) const {
  if (version >= version_) return {};
  if (changes_.empty() || changes_.front().first > version + 1)
    return {0, 0, double(width_), double(height_)};
  Rect around;
  for (const auto& [at, area] : changes_)
    if (at > version) around = around.empty() ? area : enclosing(around, area);
  return around;
}

// One prepare/query/check cycle of GLib's main context without its poll: it says which
// descriptors and timers the context's sources wait on. Nothing is dispatched; pump() does
// that on the next turn.
WebPage::Wait WebKitPage::nextWait() {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return {{}, kContextBusyMs};
  gint priority = 0;
  bool ready = g_main_context_prepare(context, &priority);
  std::vector<GPollFD> polled(8);
  gint timeoutMs = -1;
  gint count = 0;
  while ((count = g_main_context_query(context, priority, &timeoutMs, polled.data(),
                                       static_cast<gint>(polled.size()))) >
         static_cast<gint>(polled.size()))
    polled.resize(static_cast<std::size_t>(count));
  polled.resize(static_cast<std::size_t>(count));
  // Nothing is polled, so only sources whose time came are found ready here.
  ready = g_main_context_check(context, priority, polled.data(), count) || ready;
  g_main_context_release(context);
  Wait wait;
  wait.timeoutMs = ready ? 0 : timeoutMs;
  for (const GPollFD& fd : polled) wait.fds.push_back({fd.fd, static_cast<short>(fd.events), 0});
  return wait;
}

bool WebKitPage::redraw() {
  // Until GTK has laid the view out at its new size there is only the background to show.
  bool laidOut = gtk_widget_get_allocated_width(view_) == width_ &&
                 gtk_widget_get_allocated_height(view_) == height_;
  if (laidOut != laidOutShown_ || !picture_ || picture_->width != width_ ||
      picture_->height != height_)
    damageAll();
  changed_ = !laidOut;
  laidOutShown_ = laidOut;
  if (!picture_ || picture_->width != width_ || picture_->height != height_) {
    picture_ = std::make_shared<Picture>();
    picture_->width = width_;
    picture_->height = height_;
    picture_->pixels.assign(static_cast<std::size_t>(width_) * height_, 0);
  }
  cairo_rectangle_int_t box{};
  cairo_region_get_extents(damage_.get(), &box);
  damage_.reset(cairo_region_create());
  const cairo_rectangle_int_t all{0, 0, width_, height_};
  gdk_rectangle_intersect(&box, &all, &box);
  if (box.width <= 0 || box.height <= 0) return false;
  cairo_t* cr = cairo_create(surface_.get());
  gdk_cairo_rectangle(cr, &box);
  cairo_clip(cr);
  gdk_cairo_set_source_rgba(cr, &kBackground);
  cairo_paint(cr);
  if (laidOut) gtk_widget_draw(view_, cr);  // WebKit draws only what the clip lets through
  cairo_destroy(cr);
  cairo_surface_flush(surface_.get());
  // WebKit marks the page damaged far more often than it looks different (a playing clip of
  // 12 pictures a second came with about 50): only what differs is a change.
  Rect changed = store(box);
  if (changed.empty()) return false;
  changes_.emplace_back(++version_, changed);
  if (changes_.size() > kKeptChanges) changes_.pop_front();
  return true;
}

Rect WebKitPage::store(const cairo_rectangle_int_t& box) {
  // Drawn over an opaque background: every pixel is opaque, premultiplied or not.
  const unsigned char* data = cairo_image_surface_get_data(surface_.get());
  const int stride = cairo_image_surface_get_stride(surface_.get());
  auto drawnRow = [&](int y) {
    return reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
  };
  auto shownRow = [this](int y) {
    return picture_->pixels.data() + static_cast<std::ptrdiff_t>(y) * width_;
  };
  int left = box.x + box.width, right = box.x, top = -1, bottom = -1;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const std::uint32_t* drawn = drawnRow(y);
    const std::uint32_t* shown = shownRow(y);
    const int x = firstDifference(drawn, shown, box.x, box.x + box.width);
    if (x == box.x + box.width) continue;
    const int last = lastDifference(drawn, shown, x, box.x + box.width);
    left = std::min(left, x);
    right = std::max(right, last + 1);
    if (top < 0) top = y;
    bottom = y + 1;
  }
  if (top < 0) return {};
  // A picture held elsewhere stays as it is: the page goes on in a copy.
  if (picture_.use_count() > 1) picture_ = std::make_shared<Picture>(*picture_);
  for (int y = top; y < bottom; ++y)
    std::transform(drawnRow(y) + left, drawnRow(y) + right, shownRow(y) + left,
                   [](std::uint32_t p) { return p | kOpaque; });
  return {double(left), double(top), double(right - left), double(bottom - top)};
}

void WebKitPage::onInvalidate(GdkWindow* window, cairo_region_t* region) {
  auto* page = static_cast<WebKitPage*>(g_object_get_data(G_OBJECT(window), kPageKey));
  if (!page) return;
  cairo_region_union(page->damage_.get(), region);
  page->changed_ = true;
}

gboolean WebKitPage::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
  auto* page = static_cast<WebKitPage*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return onResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool byUser =
      webkit_navigation_action_is_user_gesture(action) ||
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  // WebKit does not say which frame a navigation moves: the app's own load is the one asked
  // for the page address right after load().
  bool appLoad = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && page->ownLoadAsked_ &&
                 url == page->settings_.rules.pageAddress;
  if (appLoad) page->ownLoadAsked_ = false;
  Navigation verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                           ? judgeNewWindow(url, byUser)
                           : judgeNavigation(page->settings_.rules, url, byUser, appLoad);
  page->decide(decision, verdict, url);
  return TRUE;
}

gboolean WebKitPage::onResponse(WebKitResponsePolicyDecision* decision) {
  // The top page is the app's HTML text, which comes with no response: a response for the top
  // is a frame or a script moving the top page away, and it is never shown. What the page
  // cannot show would be a download: there are none.
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision) &&
      webkit_response_policy_decision_is_mime_type_supported(decision))
    return FALSE;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

void WebKitPage::decide(WebKitPolicyDecision* decision, Navigation verdict,
                        const std::string& url) {
  if (verdict == Navigation::Allow) {
    webkit_policy_decision_use(decision);
    return;
  }
  webkit_policy_decision_ignore(decision);
  if (verdict == Navigation::OpenInBrowser && settings_.openInBrowser) settings_.openInBrowser(url);
}

gboolean WebKitPage::onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean WebKitPage::onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

gboolean WebKitPage::onColorChooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer) {
  webkit_color_chooser_request_cancel(request);
  return TRUE;
}

gboolean WebKitPage::onOptionMenu(WebKitWebView*, WebKitOptionMenu* menu, GdkEvent*, GdkRectangle*,
                                  gpointer) {
  // WebKit hears the menu close only once this handler has returned: closed at once, the
  // <select> would stay open for good and never show the option the keys pick.
  g_idle_add_full(G_PRIORITY_DEFAULT, &WebKitPage::closeMenu, g_object_ref(menu), g_object_unref);
  return TRUE;
}

gboolean WebKitPage::closeMenu(gpointer menu) {
  webkit_option_menu_close(WEBKIT_OPTION_MENU(menu));
  return G_SOURCE_REMOVE;
}

gboolean WebKitPage::onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                    gpointer) {
  // The request ends without credentials, and the frame stays empty.
  webkit_authentication_request_cancel(request);
  return TRUE;
}

void WebKitPage::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebKitPage*>(self)->ownLoadShown_ = true;
}

// WebKit finds a page unresponsive when its process leaves a load or an input event unanswered
// for a few seconds (a script that never ends); the watch finds one that is left alone.
void WebKitPage::onResponsiveness(WebKitWebView* view, GParamSpec*, gpointer self) {
  if (!webkit_web_view_get_is_web_process_responsive(view))
    static_cast<WebKitPage*>(self)->endUnresponsivePage();
}

gboolean WebKitPage::onWatch(gpointer self) {
  auto* page = static_cast<WebKitPage*>(self);
  if (page->probeUnanswered_) {
    page->endUnresponsivePage();
    return G_SOURCE_CONTINUE;
  }
  // A page on its way (a process starting, a load under way) is WebKit's own to watch.
  if (!page->ownLoadShown_) return G_SOURCE_CONTINUE;
  page->probeUnanswered_ = true;
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(page->view_), "0", -1, nullptr, nullptr,
                                      page->probes_.get(), &WebKitPage::onProbeAnswered, page);
  return G_SOURCE_CONTINUE;
}

// Called for an ended process too, with an error; after the page is gone, cancelled.
void WebKitPage::onProbeAnswered(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  bool pageGone = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  if (!pageGone) static_cast<WebKitPage*>(self)->probeUnanswered_ = false;
}

// Ends the page's process, which would hold a core and swallow every later load; the next
// load starts a fresh one. A load the app asked for meanwhile is asked again of the new process.
void WebKitPage::endUnresponsivePage() {
  std::cerr << "tonvika: the web view's page stopped answering and was ended\n";
  bool swallowed = !ownLoadShown_;
  probeUnanswered_ = false;
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view_));
  ownLoadShown_ = false;
  damageAll();
  if (swallowed) show(html_);
}

void WebKitPage::onProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // ended by the page, which says so
  std::cerr << "tonvika: the web view's page process ended ("
            << (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory")
            << "); the next video starts it again\n";
}

GdkDevice* WebKitPage::pointer() const {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view_)));
}

GdkDevice* WebKitPage::keyboard() const {
  return gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(view_)));
}

EventPtr WebKitPage::newEvent(GdkEventType type, GdkDevice* device) const {
  EventPtr event(gdk_event_new(type));
  // The event holds a reference of its own, which gdk_event_free gives back.
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view_)));
  event->any.send_event = TRUE;
  gdk_event_set_device(event.get(), device);
  return event;
}

void WebKitPage::sendButton(GdkEventType type, Point at) {
  EventPtr event = newEvent(type, pointer());
  event->button.time = eventTime();
  event->button.x = event->button.x_root = at.x;
  event->button.y = event->button.y_root = at.y;
  event->button.button = 1;
  event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
  held_ = type == GDK_BUTTON_PRESS;
  gtk_widget_event(view_, event.get());
}

void WebKitPage::pointerMove(Point at, bool held) {
  EventPtr event = newEvent(GDK_MOTION_NOTIFY, pointer());
  event->motion.time = eventTime();
  event->motion.x = event->motion.x_root = at.x;
  event->motion.y = event->motion.y_root = at.y;
  event->motion.state = held && held_ ? GDK_BUTTON1_MASK : 0;
  gtk_widget_event(view_, event.get());
}

void WebKitPage::wheel(Point at, double lines) {
  EventPtr event = newEvent(GDK_SCROLL, pointer());
  event->scroll.time = eventTime();
  event->scroll.x = event->scroll.x_root = at.x;
  event->scroll.y = event->scroll.y_root = at.y;
  event->scroll.direction = GDK_SCROLL_SMOOTH;
  event->scroll.delta_y = lines;
  gtk_widget_event(view_, event.get());
}

void WebKitPage::focus(bool focused) {
  if (focused) gtk_widget_grab_focus(view_);
  EventPtr event = newEvent(GDK_FOCUS_CHANGE, keyboard());
  g_object_unref(event->focus_change.window);
  event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
  event->focus_change.in = focused;
  gtk_widget_send_focus_change(window_, event.get());
}

void WebKitPage::sendKey(GdkEventType type, guint keyval, guint state) {
  EventPtr event = newEvent(type, keyboard());
  event->key.time = eventTime();
  event->key.keyval = keyval;
  event->key.state = state;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(view_)),
                                        keyval, &keys, &count) &&
      count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  gtk_widget_event(view_, event.get());
}

void WebKitPage::key(const KeyEvent& key, bool down) {
  guint keyval = keyvalFor(key);
  if (arrivesAsText(key) || keyval == 0) return;
  guint state = (key.ctrl ? GDK_CONTROL_MASK : 0) | (key.shift ? GDK_SHIFT_MASK : 0);
  sendKey(down ? GDK_KEY_PRESS : GDK_KEY_RELEASE, keyval, state);
}

void WebKitPage::text(const std::string& utf8) {
  if (!g_utf8_validate(utf8.c_str(), static_cast<gssize>(utf8.size()), nullptr)) return;
  for (const char* c = utf8.c_str(); *c; c = g_utf8_next_char(c)) {
    guint keyval = gdk_unicode_to_keyval(g_utf8_get_char(c));
    sendKey(GDK_KEY_PRESS, keyval, 0);
    sendKey(GDK_KEY_RELEASE, keyval, 0);
  }
}

}  // namespace

}  // namespace rt::webkit

// The module's entry, found by the loader (web_page_loader.cpp) with dlsym: the page, owned by
// the caller, or null with whyNot set.
extern "C" rt::webkit::WebPage* tonvika_start_webkit_page(
    const rt::webkit::WebKitPageSettings& settings, std::string& whyNot) {
  if (!rt::webkit::startGtk(whyNot)) return nullptr;
  return new rt::webkit::WebKitPage(settings);
}
