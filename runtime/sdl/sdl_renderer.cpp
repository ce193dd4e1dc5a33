#include "runtime/sdl/sdl_renderer.h"

#include <cmath>
#include <stdexcept>

#include <SDL_image.h>

#include "runtime/sdl/screen_fit.h"
#include "runtime/stage.h"

namespace rt::sdl {
namespace {

int whole(double length) { return std::max(1, static_cast<int>(std::lround(length))); }

// Reads the renderer's current target; the screen is opaque, so alpha is set to full.
PicturePtr readPixels(SDL_Renderer* renderer, int width, int height) {
  auto picture = std::make_shared<Picture>();
  picture->width = width;
  picture->height = height;
  picture->pixels.resize(static_cast<std::size_t>(width) * height);
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, picture->pixels.data(), width * 4) != 0)
    return nullptr;
  for (std::uint32_t& p : picture->pixels) p |= 0xFF000000u;
  return picture;
}

}  // namespace

bool savePicturePng(const Picture& picture, const std::string& path) {
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(picture.pixels.data()),
                                                        picture.width, picture.height, 32, picture.width * 4,
                                                        SDL_PIXELFORMAT_ARGB8888));
  return surface && IMG_SavePNG(surface.get(), path.c_str()) == 0;
}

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
  if (!surface_) throw std::runtime_error(std::string("cannot make an offscreen surface: ") + SDL_GetError());
  renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
  if (!renderer_) throw std::runtime_error(std::string("cannot make a software renderer: ") + SDL_GetError());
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
  return picture && savePicturePng(*picture, path);
}

WindowRenderer::WindowRenderer(SDL_Window* window, std::string artDir, const WebView* webView)
    : window_(window), webView_(webView) {
  Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE;
  renderer_.reset(SDL_CreateRenderer(window, -1, flags));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE));
  if (!renderer_) throw std::runtime_error(std::string("cannot make a window renderer: ") + SDL_GetError());
  painter_ = std::make_unique<TreePainter>(renderer_.get(), std::move(artDir));
}

WindowRenderer::~WindowRenderer() {
  painter_.reset();
  screen_.reset();
  renderer_.reset();
}

std::string WindowRenderer::driverName() const {
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_.get(), &info);
  return info.name ? info.name : "";
}

void WindowRenderer::ensureScreen(int width, int height) {
  int w = 0, h = 0;
  if (screen_ && SDL_QueryTexture(screen_.get(), nullptr, nullptr, &w, &h) == 0 && w == width && h == height) return;
  screen_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height));
  if (!screen_) throw std::runtime_error(std::string("cannot make the screen texture: ") + SDL_GetError());
  SDL_SetTextureScaleMode(screen_.get(), SDL_ScaleModeLinear);
}

void WindowRenderer::render(const Stage& stage) {
  screenWidth_ = stage.stageWidth();
  screenHeight_ = stage.stageHeight();
  ensureScreen(whole(screenWidth_), whole(screenHeight_));
  SDL_SetRenderTarget(renderer_.get(), screen_.get());
  painter_->paint(stage, webView_);
  SDL_SetRenderTarget(renderer_.get(), nullptr);

  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  Rect shown = fitScreen(screenWidth_, screenHeight_, ww, wh);
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &ow, &oh);
  double density = ww > 0 ? static_cast<double>(ow) / ww : 1;
  SDL_Rect to{static_cast<int>(std::lround(shown.x * density)), static_cast<int>(std::lround(shown.y * density)),
              static_cast<int>(std::lround(shown.width * density)), static_cast<int>(std::lround(shown.height * density))};
  SDL_RenderSetClipRect(renderer_.get(), nullptr);
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), screen_.get(), nullptr, &to);
  SDL_RenderPresent(renderer_.get());
}

PicturePtr WindowRenderer::capture() const {
  if (!screen_) return nullptr;
  SDL_SetRenderTarget(renderer_.get(), screen_.get());
  PicturePtr picture = readPixels(renderer_.get(), whole(screenWidth_), whole(screenHeight_));
  SDL_SetRenderTarget(renderer_.get(), nullptr);
  return picture;
}

bool WindowRenderer::savePng(const std::string& path) const {
  PicturePtr picture = capture();
  return picture && savePicturePng(*picture, path);
}

}  // namespace rt::sdl
