// The Renderer for the desktop window and the one that draws offscreen (tests, scripted runs,
// screenshots). Both draw the display tree with the same TreePainter.
#pragma once

#include <memory>
#include <string>

#include <SDL_render.h>
#include <SDL_surface.h>

#include "runtime/renderer.h"
#include "runtime/sdl/texture_cache.h"
#include "runtime/sdl/tree_painter.h"
#include "runtime/webview.h"

namespace rt::sdl {

struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;

// Writes a picture as a PNG file; false on failure.
bool savePicturePng(const Picture& picture, const std::string& path);

// Draws into a software surface of the stage's size. Needs no display: SDL_Init(0) is enough.
class OffscreenRenderer : public Renderer {
 public:
  // `webView` (not owned, may be null) is drawn over the stage while attached.
  explicit OffscreenRenderer(std::string artDir, const WebView* webView = nullptr);
  ~OffscreenRenderer() override;

  void render(const Stage& stage) override;
  PicturePtr capture() const override;
  bool savePng(const std::string& path) const override;

 private:
  void ensureSize(int width, int height);
  std::string artDir_;
  const WebView* webView_;
  SurfacePtr surface_;
  RendererPtr renderer_;
  std::unique_ptr<TreePainter> painter_;
};

// Draws the stage into a texture of its size, shows that scaled to fit the window (black
// around it) and presents it, waiting for the display's refresh when vsync is available.
class WindowRenderer : public Renderer {
 public:
  // The window is not owned and must outlive the renderer.
  WindowRenderer(SDL_Window* window, std::string artDir, const WebView* webView = nullptr);
  ~WindowRenderer() override;

  void render(const Stage& stage) override;
  PicturePtr capture() const override;
  bool savePng(const std::string& path) const override;

  // The SDL renderer's name ("opengl", "software" ...), for the log.
  std::string driverName() const;

 private:
  void ensureScreen(int width, int height);
  SDL_Window* window_;
  RendererPtr renderer_;
  TexturePtr screen_;
  std::unique_ptr<TreePainter> painter_;
  const WebView* webView_;
  double screenWidth_ = 0, screenHeight_ = 0;
};

}  // namespace rt::sdl
