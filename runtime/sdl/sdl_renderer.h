// The Renderer for the desktop window and the one that draws offscreen (tests, scripted runs,
// screenshots). Both draw the display tree with the same TreePainter.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include <SDL_render.h>
#include <SDL_surface.h>

#include "runtime/display/renderer.h"
#include "runtime/sdl/texture_cache.h"
#include "runtime/sdl/tree_painter.h"
#include "runtime/webview/webview.h"

namespace rt::sdl {

struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;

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

class BoxPresenter;

// Draws the stage for the window at the size it is shown there (scaled to fit, black around it;
// artwork and text rasterised for that size, so a small window costs little) and presents it
// (without waiting for the display's refresh). A frame that changes in part is kept and only
// the area that changed is drawn again (a playing audio's bar and times, a key, the caret, a new
// picture of the web view): where the window's GL can present boxes of its back buffer (Mesa's
// GLX on X) the back buffer keeps it and only those boxes reach the window; else, where the
// renderer can draw into a texture, a texture keeps it and the window gets a copy of the whole
// (the first frame goes straight to the window, so that it shows the sooner, and the texture
// takes it before the next one). A frame that changes whole is drawn straight into the window,
// and so is one that changes much of it right after such frames. Captures and screenshots are of
// the phone's size, drawn offscreen from the last stage shown.
class WindowRenderer : public Renderer {
 public:
  // The window is not owned and must outlive the renderer.
  WindowRenderer(SDL_Window* window, std::string artDir, const WebView* webView = nullptr);
  ~WindowRenderer() override;

  void render(const Stage& stage) override;
  PicturePtr capture() const override;
  bool savePng(const std::string& path) const override;
  // The frame kept for the window (its output pixels), where the last render drew it into the
  // texture or back buffer that keeps it; nullptr otherwise.
  PicturePtr windowPixels() const;
  // The boxes of the window drawn by the last render; none when nothing had changed.
  const std::vector<SDL_Rect>& lastDrawnAreas() const { return lastDrawn_; }
  // The window lost what it showed (uncovered, shown again): the next render shows it whole.
  void windowExposed() { exposed_ = true; }

 private:
  // Screen pixels to the window's output pixels.
  Transform view(const Stage& stage) const;
  // The texture that keeps the frame, made anew (and so drawn whole) when the window's size
  // changes; nullptr where the renderer cannot draw into textures.
  SDL_Texture* frameTexture(int width, int height);
  // Draws the frame shown straight into the kept frame, when there was one of this size.
  void keepFrameShownStraight(int width, int height);
  // Shows the kept frame in the window: `boxes` of it where the back buffer keeps it (the
  // window shows the frame before everywhere else), the whole where a texture keeps it.
  void showKept(const std::vector<SDL_Rect>& boxes);
  SDL_Window* window_;
  std::future<void> artworkLoaded_;  // the artwork's library, loaded while the renderer starts
  RendererPtr renderer_;
  bool keepsFrames_ = false;
  TexturePtr frame_;
  bool frameKept_ = false;                        // frame_ holds the last frame drawn
  bool lastWhole_ = false;                        // the last frame changed whole
  SDL_Point shownStraight_{};                     // the first frame's size, until frame_ has it
  std::unique_ptr<BoxPresenter> boxes_;           // null where the window is presented whole only
  bool backHoldsFrame_ = false;                   // the back buffer holds the last frame
  int presentedWidth_ = 0, presentedHeight_ = 0;  // the window's size at the last swap
  bool exposed_ = false;
  std::vector<SDL_Rect> lastDrawn_;
  std::unique_ptr<TreePainter> painter_;
  const WebView* webView_;
  std::string artDir_;
  const Stage* shown_ = nullptr;  // the stage last rendered (it outlives its renderer's use)
  // Made on the first capture; capturing does not change what the window shows.
  mutable std::unique_ptr<OffscreenRenderer> exact_;
};

}  // namespace rt::sdl
