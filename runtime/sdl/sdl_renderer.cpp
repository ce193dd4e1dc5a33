#include "runtime/sdl/sdl_renderer.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "runtime/display/stage.h"
#include "runtime/libs/late_artwork.h"
#include "runtime/sdl/late_pictures.h"
#include "runtime/sdl/screen_fit.h"

// Last: Xlib's macros (None, Bool, Status) stay out of the headers above.
#include <SDL_syswm.h>

namespace rt::sdl {

// Copies boxes of the window's back buffer to the window and leaves the back buffer as it is
// (GLX_MESA_copy_sub_buffer): a frame that changed in a small part costs Mesa and the X server
// the copy of that part rather than of the whole window, as a swap would.
class BoxPresenter {
 public:
  // For the window of the renderer just made, whose GL context is current; null where the
  // renderer is not GL on X or its GLX cannot copy boxes.
  static std::unique_ptr<BoxPresenter> make(SDL_Window* window, SDL_Renderer* renderer);
  // Shows `boxes` (output pixels, from the top left) of what the renderer drew into the back
  // buffer; the window shows the rest as it was.
  void present(const std::vector<SDL_Rect>& boxes) const;

 private:
#if defined(SDL_VIDEO_DRIVER_X11)
  using CopySubBuffer = void (*)(Display*, ::Window, int, int, int, int);
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_GLContext context_ = nullptr;
  Display* display_ = nullptr;
  ::Window drawable_ = 0;
  CopySubBuffer copy_ = nullptr;
#endif
};

std::unique_ptr<BoxPresenter> BoxPresenter::make(SDL_Window* window, SDL_Renderer* renderer) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_RendererInfo info{};
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string(info.name) != "opengl" ||
      !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11 ||
      SDL_GL_GetCurrentWindow() != window || !SDL_GL_GetCurrentContext())
    return nullptr;
  using QueryExtensions = const char* (*)(Display*, int);
  auto query = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  const char* extensions =
      query ? query(wm.info.x11.display, DefaultScreen(wm.info.x11.display)) : nullptr;
  const std::string name = "GLX_MESA_copy_sub_buffer";
  if (!extensions || (std::string(extensions) + ' ').find(name + ' ') == std::string::npos)
    return nullptr;
  auto presenter = std::make_unique<BoxPresenter>();
  presenter->copy_ = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  if (!presenter->copy_) return nullptr;
  presenter->window_ = window;
  presenter->renderer_ = renderer;
  presenter->context_ = SDL_GL_GetCurrentContext();
  presenter->display_ = wm.info.x11.display;
  presenter->drawable_ = wm.info.x11.window;
  return presenter;
#else
  (void)window;
  (void)renderer;
  return nullptr;
#endif
}

void BoxPresenter::present(const std::vector<SDL_Rect>& boxes) const {
#if defined(SDL_VIDEO_DRIVER_X11)
  // As SDL does, nothing is presented to a window that does not show; it is exposed when shown.
  if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) return;
  SDL_RenderFlush(renderer_);
  SDL_GL_MakeCurrent(window_, context_);  // the copy flushes the current context first
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  for (const SDL_Rect& box : boxes)  // GLX counts rows from the bottom
    copy_(display_, drawable_, box.x, height - box.y - box.h, box.w, box.h);
#else
  (void)boxes;
#endif
}

namespace {

int whole(double length) { return std::max(1, static_cast<int>(std::lround(length))); }

// Reads the renderer's current target; the screen is opaque, so alpha is set to full.
PicturePtr readPixels(SDL_Renderer* renderer, int width, int height) {
  auto picture = std::make_shared<Picture>();
  picture->width = width;
  picture->height = height;
  picture->pixels.resize(static_cast<std::size_t>(width) * height);
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, picture->pixels.data(),
                           width * 4) != 0)
    return nullptr;
  for (std::uint32_t& p : picture->pixels) p |= 0xFF000000u;
  return picture;
}

}  // namespace

OffscreenRenderer::OffscreenRenderer(std::string artDir, const WebView* webView)
    : artDir_(std::move(artDir)), webView_(webView) {}

OffscreenRenderer::~OffscreenRenderer() {
  painter_.reset();  // its textures belong to the renderer
  renderer_.reset();
}

void OffscreenRenderer::ensureSize(int width, int height) {
  if (surface_ && surface_->w == width && surface_->h == height) return;
  painter_.reset();
  renderer_.reset();
  surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!surface_)
    throw std::runtime_error(std::string("cannot make an offscreen surface: ") + SDL_GetError());
  renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
  if (!renderer_)
    throw std::runtime_error(std::string("cannot make a software renderer: ") + SDL_GetError());
  painter_ = std::make_unique<TreePainter>(renderer_.get(), artDir_);
}

void OffscreenRenderer::render(const Stage& stage) {
  ensureSize(whole(stage.stageWidth()), whole(stage.stageHeight()));
  painter_->paint(stage, webView_);
  SDL_RenderPresent(renderer_.get());
}

PicturePtr OffscreenRenderer::capture() const {
  if (!renderer_) return nullptr;
  return readPixels(renderer_.get(), surface_->w, surface_->h);
}

bool OffscreenRenderer::savePng(const std::string& path) const {
  PicturePtr picture = capture();
  return picture && writeLatePicturePng(*picture, path);
}

WindowRenderer::WindowRenderer(SDL_Window* window, std::string artDir, const WebView* webView)
    : window_(window),
      artworkLoaded_(libs::loadArtworkAhead()),
      webView_(webView),
      artDir_(std::move(artDir)) {
  // No vsync: presenting would hold the event thread until the display's refresh, and a key
  // pressed meanwhile would sound a buffer or more late. The main loop keeps its own 60 Hz beat.
  renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_)
    throw std::runtime_error(std::string("cannot make a window renderer: ") + SDL_GetError());
  boxes_ = BoxPresenter::make(window, renderer_.get());  // while its context is current
  painter_ = std::make_unique<TreePainter>(renderer_.get(), artDir_);
  SDL_RendererInfo info{};
  // A software window renderer clips scaled copies its own way: it draws whole frames.
  keepsFrames_ = SDL_GetRendererInfo(renderer_.get(), &info) == 0 &&
                 (info.flags & SDL_RENDERER_ACCELERATED) &&
                 (info.flags & SDL_RENDERER_TARGETTEXTURE);
}

WindowRenderer::~WindowRenderer() {
  boxes_.reset();
  frame_.reset();
  painter_.reset();
  renderer_.reset();
}

SDL_Texture* WindowRenderer::frameTexture(int width, int height) {
  if (!keepsFrames_) return nullptr;
  int w = 0, h = 0;
  if (frame_ && SDL_QueryTexture(frame_.get(), nullptr, nullptr, &w, &h) == 0 && w == width &&
      h == height)
    return frame_.get();
  frameKept_ = false;
  frame_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                 SDL_TEXTUREACCESS_TARGET, width, height));
  if (!frame_) {
    keepsFrames_ = false;
    return nullptr;
  }
  SDL_SetTextureBlendMode(frame_.get(), SDL_BLENDMODE_NONE);
  return frame_.get();
}

Transform WindowRenderer::view(const Stage& stage) const {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &ow, &oh);
  double density = ww > 0 ? static_cast<double>(ow) / ww : 1;
  Rect shown = fitScreen(stage.stageWidth(), stage.stageHeight(), ww, wh);
  double scale = stage.stageWidth() > 0 ? shown.width * density / stage.stageWidth() : 1;
  return {scale, scale, std::round(shown.x * density), std::round(shown.y * density)};
}

void WindowRenderer::render(const Stage& stage) {
  shown_ = &stage;
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
  const SDL_Rect whole{0, 0, width, height};
  keepFrameShownStraight(width, height);
  if (boxes_ && (width != presentedWidth_ || height != presentedHeight_)) {
    // Mesa's GL takes a window's new size only at a swap, and its buffers have the size the
    // window had when the renderer was made: the first frame, and the first at a new size, are
    // drawn after one (a copy of boxes beyond the buffers' size is an X error, fatal).
    SDL_RenderPresent(renderer_.get());
    backHoldsFrame_ = false;
    presentedWidth_ = width;
    presentedHeight_ = height;
  }
  // Where boxes of the back buffer can be presented, it keeps the frame itself. Else a texture
  // does, made after the first frame: that one goes straight to the window, which shows it the
  // sooner, and into the texture before the next one.
  const bool firstFrame = !boxes_ && keepsFrames_ && !frame_;
  SDL_Texture* frame = boxes_ || firstFrame ? nullptr : frameTexture(width, height);
  const bool kept = boxes_ ? backHoldsFrame_ : frameKept_;
  lastDrawn_ = painter_->changes(stage, webView_, view(stage), width, height);
  const bool exposed = std::exchange(exposed_, false);
  if (lastDrawn_.empty() && (!exposed || kept)) {  // the window has this frame
    painter_->drawChanges(lastDrawn_, false);
    if (exposed) showKept({whole});
    return;
  }
  if (lastDrawn_.empty()) lastDrawn_ = {whole};  // exposed, and the frame is the window's only
  const SDL_Rect& first = lastDrawn_.front();
  double changed = 0;
  for (const SDL_Rect& area : lastDrawn_) changed += double(area.w) * area.h;
  // The frames of a scroll or a slide, which change whole one after another, go straight to the
  // window; the next one that changes in part is drawn whole into the kept frame first, unless
  // it changes much of it: drawn whole into the kept frame and copied to the window, it would
  // cost the rasteriser about twice what it costs drawn straight.
  bool drawnWhole = first.w == width && first.h == height;
  bool inARun = std::exchange(lastWhole_, drawnWhole) && drawnWhole;
  bool muchAfterARun = !drawnWhole && !kept && 4 * changed > double(width) * height;
  if (firstFrame && drawnWhole) {
    painter_->drawChanges({whole}, true);
    SDL_RenderPresent(renderer_.get());
    shownStraight_ = {width, height};
    return;
  }
  if (firstFrame) frame = frameTexture(width, height);
  if (!(boxes_ || frame) || inARun || muchAfterARun) {
    painter_->drawChanges({whole}, true);
    frameKept_ = false;
    backHoldsFrame_ = false;  // a swap leaves the back buffer undefined
    SDL_RenderPresent(renderer_.get());
    return;
  }
  if (!kept) lastDrawn_ = {whole};
  if (frame) SDL_SetRenderTarget(renderer_.get(), frame);
  painter_->drawChanges(lastDrawn_, !kept);
  if (frame) SDL_SetRenderTarget(renderer_.get(), nullptr);
  frameKept_ = frame != nullptr;
  showKept(exposed ? std::vector<SDL_Rect>{whole} : lastDrawn_);
}

void WindowRenderer::showKept(const std::vector<SDL_Rect>& boxes) {
  if (boxes_) {
    boxes_->present(boxes);
    backHoldsFrame_ = true;
    return;
  }
  // The window's buffer holds nothing after a present: it gets the whole frame.
  SDL_RenderCopy(renderer_.get(), frame_.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer_.get());
}

void WindowRenderer::keepFrameShownStraight(int width, int height) {
  const SDL_Point shown = std::exchange(shownStraight_, SDL_Point{});
  if (shown.x != width || shown.y != height) return;  // resized since: the next one is whole
  SDL_Texture* frame = frameTexture(width, height);
  if (!frame) return;
  SDL_SetRenderTarget(renderer_.get(), frame);
  painter_->drawLastAgain();
  SDL_SetRenderTarget(renderer_.get(), nullptr);
  frameKept_ = true;
}

PicturePtr WindowRenderer::windowPixels() const {
  if (boxes_) {
    if (!backHoldsFrame_) return nullptr;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    return readPixels(renderer_.get(), w, h);
  }
  if (!frame_ || !frameKept_) return nullptr;
  int w = 0, h = 0;
  SDL_QueryTexture(frame_.get(), nullptr, nullptr, &w, &h);
  SDL_SetRenderTarget(renderer_.get(), frame_.get());
  PicturePtr picture = readPixels(renderer_.get(), w, h);
  SDL_SetRenderTarget(renderer_.get(), nullptr);
  return picture;
}

PicturePtr WindowRenderer::capture() const {
  if (!shown_) return nullptr;
  if (!exact_) exact_ = std::make_unique<OffscreenRenderer>(artDir_, webView_);
  exact_->render(*shown_);
  return exact_->capture();
}

bool WindowRenderer::savePng(const std::string& path) const {
  PicturePtr picture = capture();
  return picture && writeLatePicturePng(*picture, path);
}

}  // namespace rt::sdl
