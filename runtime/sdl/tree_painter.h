// Draws a display tree with an SDL renderer: shapes, pictures, vector artwork, text, alpha,
// nested transforms, clip rectangles and the glow filter. Only what meets the screen is
// drawn, and of a long list only the items near it are visited (Sprite::childrenNear), so it
// costs what its visible items cost. The rasteriser fills a box at a
// fraction of what it costs to copy a texture there: a picture of one colour (a background, a
// bar) is drawn as a fill, a rounded shape as fills but for its corners, and a fill paints only
// what the opaque ones above leave of it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <SDL_render.h>

#include "runtime/display/display.h"
#include "runtime/display/stage.h"
#include "runtime/libs/svg_cache.h"
#include "runtime/sdl/soft_masks.h"
#include "runtime/sdl/text_painter.h"
#include "runtime/sdl/texture_cache.h"
#include "runtime/webview/webview.h"

namespace rt::sdl {

class TreePainter {
 public:
  // The renderer is not owned and must outlive the painter; artDir is where vector
  // artwork paths start.
  TreePainter(SDL_Renderer* renderer, std::string artDir);

  // Clears the renderer's current target to black and draws the stage into it through `view`
  // (screen pixels to target pixels: a window shows the screen scaled), then the web view's
  // picture over its viewport when it is attached. Artwork and text are rasterised at the
  // size they come out in the target. What a later opaque picture or fill hides is not drawn.
  void paint(const Stage& stage, const WebView* webView, const Transform& view = {});
  // The same in two steps, for a target that may still hold the frame this painter drew last:
  // changes() takes down this frame's drawing and returns the few boxes where it differs from
  // the last frame's (changes far apart, such as a bar and its two times, get boxes of their
  // own; the whole target when most of it differs, or when there was none; none when nothing
  // differs); drawChanges() then clears and draws only `areas` of the current target, which
  // holds the last frame there, or the whole target.
  std::vector<SDL_Rect> changes(const Stage& stage, const WebView* webView, const Transform& view,
                                int targetWidth, int targetHeight);
  void drawChanges(const std::vector<SDL_Rect>& areas, bool whole);
  // Draws the last frame again, whole, into the current target (another one than it was
  // drawn into, of the same size), before the next frame is taken down.
  void drawLastAgain();

 private:
  // One copy or fill as it goes to SDL, with the pixels it may change and those it surely
  // paints over opaquely.
  struct DrawCommand {
    SDL_Texture* texture = nullptr;  // null: a fill of `area`
    bool fresh = false;              // the texture was made or written this frame
    SDL_Rect freshPart{};            // where its written part lands, when not all of it was
    SDL_FRect to{};
    SDL_Rect area{};
    SDL_Rect clip{};
    SDL_ScaleMode scaleMode = SDL_ScaleModeNearest;
    SDL_Color color{};
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    SDL_Rect reach{};
    SDL_Rect cover{};
    // A copy drawn 1:1 whose texture has a cross of one colour: the cross is filled in
    // `coreColour` and only the corners are copied (in the texture's pixels; empty: none).
    SDL_Rect core{};
    SDL_Color coreColour{};
    bool hidden = false;  // later opaque ones paint over all it may change
  };
  // The same copy or fill, its texture's pixels aside.
  static bool sameCopy(const DrawCommand& now, const DrawCommand& before);
  static bool sameDrawing(const DrawCommand& now, const DrawCommand& before);
  void record(const Stage& stage, const WebView* webView, const Transform& view);
  // Marks the commands that later opaque ones wholly paint over.
  void markHidden();
  // Where this frame's commands differ from the last frame's, in boxes that do not overlap.
  std::vector<SDL_Rect> changedAreas() const;
  // Clears `area` and draws the commands there, skipping those hidden under later covers; a
  // fill, and the clearing, paint only what the covers leave of them.
  void replay(const SDL_Rect& area, bool whole);
  // `pieces`: for a fill, the boxes it paints (none: all of it).
  void issue(const DrawCommand& command, const SDL_Rect& area, const std::vector<SDL_Rect>& pieces);
  // The size of the renderer's current target.
  SDL_Rect targetArea() const;

  struct State {
    Transform transform;
    double alpha = 1;
    Rect clip;  // in screen pixels
  };
  struct CachedPicture {
    std::weak_ptr<const Picture> source;
    PicturePtr picture;
    std::uint64_t lastUsed = 0;
  };

  // The object's state under its parent's; nothing when it shows nothing (hidden,
  // transparent or clipped away).
  static std::optional<State> inside(const DisplayObject& object, const State& parent);
  void drawObject(const DisplayObject& object, const State& parent);
  // Whether nothing the object draws can meet the state's clip.
  static bool missesClip(const DisplayObject& object, const State& state);
  void drawContent(const DisplayObject& object, const State& state);
  void drawShape(const Shape& shape, const State& state);
  void drawPrimitive(const Shape::Primitive& p, const State& state);
  void drawBitmap(const Bitmap& bitmap, const State& state);
  // Glyphs are sized by the vertical scale, so a stretched field's lines are laid out in it.
  static double drawnAspect(const State& state);
  void drawText(const TextField& field, const State& state);
  void drawCaret(const TextField& field, const State& state);
  void drawGlow(const DisplayObject& object, const State& state);
  // Draws the halo of every picture in the object's subtree; returns how many it found.
  int glowPictures(const DisplayObject& object, const State& state, const GlowSpec& spec);
  void drawHalo(const PicturePtr& source, Rect dest, const GlowSpec& spec, const State& state);

  // The picture a bitmap shows at its displayed size (vector artwork rasterised for it).
  PicturePtr bitmapPicture(const Bitmap& bitmap, const Rect& screenRect);
  // A smoothed picture shown smaller than it is, shrunk once to that size: the rasteriser
  // samples a copy drawn smaller at about twice the cost of one drawn 1:1.
  PicturePtr shownSmaller(const PicturePtr& picture, const Rect& screenRect);
  // Asks for the vector artwork under `object` that lies in `ahead` (target pixels) at the size
  // it would be drawn, shown or not (hidden, or off to a side to slide in), so that it is
  // ready ahead.
  void prepareArtwork(const DisplayObject& object, const Transform& parent, const Rect& ahead);
  // The web view's picture in the one texture kept for it, written again only where the page
  // has drawn since (`written`, in the picture's pixels; empty when nothing was written).
  SDL_Texture* pageTexture(const WebView& webView, SDL_Rect& written);
  // Writes `part` of the page's picture into its texture.
  void writePage(const Picture& page, const SDL_Rect& part);
  // Records the page's copy; only the part where `written` lands is new, when the copy is
  // otherwise the last frame's.
  void copyPage(SDL_Texture* texture, const Rect& area, const State& screen,
                const SDL_Rect& written);
  PicturePtr mask(const MaskSpec& spec);
  PicturePtr halo(const PicturePtr& source, const GlowSpec& spec);
  // Copies and fills are recorded as the frame's commands and drawn by replay. `fresh`: the
  // texture was made or written this frame.
  void copy(SDL_Texture* texture, Rect dest, const State& state, bool smooth, Color tint = 0xFFFFFF,
            double alpha = 1, bool fresh = false, const ColourCore* core = nullptr);
  // A picture's copy through its texture; where the picture is one colour, a fill.
  void copyPicture(const PicturePtr& picture, Rect dest, const State& state, bool smooth,
                   Color tint = 0xFFFFFF, double alpha = 1);
  void fill(Rect dest, Color color, double alpha, const State& state);
  void addFill(const SDL_Rect& area, const SDL_Color& color, const SDL_Rect& clip);
  void issueAroundCore(const DrawCommand& command);
  void applyClip(const SDL_Rect& clip);
  void endFrame();

  SDL_Renderer* renderer_;
  PictureTextures textures_;
  libs::SvgCache svg_;
  TextPainter text_;
  std::map<MaskSpec, CachedPicture> masks_;
  std::map<std::pair<const Picture*, GlowSpec>, CachedPicture> halos_;
  std::map<std::tuple<const Picture*, int, int>, CachedPicture> shrunk_;
  std::uint64_t frame_ = 0;
  double viewScale_ = 1;  // target pixels per screen pixel
  const TextField* focus_ = nullptr;
  SDL_Rect appliedClip_{0, 0, -1, -1};
  TexturePtr pageTexture_;
  std::uint32_t pageFormat_;                // the pixel format of pageTexture_
  std::weak_ptr<const Picture> pageShown_;  // what pageTexture_ holds
  std::uint64_t pageVersion_ = 0;           // and as of which version
  std::vector<DrawCommand> commands_;       // of the frame being drawn
  std::vector<DrawCommand> last_;           // of the frame drawn before
};

}  // namespace rt::sdl
