#include "runtime/sdl/tree_painter.h"

#include <algorithm>
#include <cmath>

#include "runtime/libs/frame_cache.h"

namespace rt::sdl {
namespace {

// Caches keep what was not drawn for two seconds, so a screen that slides back is quick.
constexpr int kKeepFrames = 120;
// Vector artwork is never rasterised beyond this side; larger displays scale the texture.
constexpr int kMaxRasterSide = 4096;
// Box-blur passes stand in for the glow's quality; more than three cannot be seen.
constexpr int kMaxGlowPasses = 3;

int pixels(double length) { return std::max(1, static_cast<int>(std::lround(std::abs(length)))); }

int rasterSide(double length) { return std::min(pixels(length), kMaxRasterSide); }

Uint8 byte(double unit) {
  return static_cast<Uint8>(std::lround(std::clamp(unit, 0.0, 1.0) * 255));
}

SDL_Rect toPixelRect(const Rect& r) {
  int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
  int x1 = static_cast<int>(std::lround(r.right())), y1 = static_cast<int>(std::lround(r.bottom()));
  return {x0, y0, x1 - x0, y1 - y0};
}

bool meets(const Rect& a, const Rect& b) { return !intersect(a, b).empty(); }

Rect widened(const Rect& r, double dx, double dy) {
  return {r.x - dx, r.y - dy, r.width + 2 * dx, r.height + 2 * dy};
}

// A container is passed over when its bounds miss the clip by more than rounding: what it
// draws lies inside them, and each of its children is culled by its own box anyway.
constexpr double kCullSlack = 1;

// The glow's blur is in screen pixels; `scale` is target pixels per screen pixel.
GlowSpec glowSpec(const GlowFilter& g, double scale) {
  GlowSpec s;
  s.color = g.color;
  s.alpha = g.alpha;
  s.blurX = static_cast<int>(std::lround(g.blurX * scale));
  s.blurY = static_cast<int>(std::lround(g.blurY * scale));
  s.strength = g.strength;
  s.passes = std::clamp(g.quality, 1, kMaxGlowPasses);
  return s;
}

}  // namespace

TreePainter::TreePainter(SDL_Renderer* renderer, std::string artDir)
    : renderer_(renderer),
      textures_(renderer, kKeepFrames),
      svg_(std::move(artDir), kKeepFrames),
      text_(renderer, kKeepFrames) {}

void TreePainter::paint(const Stage& stage, const WebView* webView, const Transform& view) {
  appliedClip_ = {0, 0, -1, -1};
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  focus_ = stage.focus();
  viewScale_ = std::abs(view.scaleY);
  State screen;
  screen.transform = view;
  screen.clip = view.apply(Rect{0, 0, stage.stageWidth(), stage.stageHeight()});
  // The worker rasterises the new artwork, in drawing order, while this thread draws the rest:
  // artwork on the screen or within a screen of it, where pages slide in from.
  Rect ahead = widened(screen.clip, screen.clip.width, screen.clip.height);
  for (const DisplayObjectPtr& child : stage.children()) prepareArtwork(*child, view, ahead);
  // The stage's own transform is the screen: its children are drawn from there.
  for (const DisplayObjectPtr& child : stage.children()) drawObject(*child, screen);
  if (webView && webView->attached()) {
    State over = screen;
    Rect area = view.apply(webView->viewport());
    SDL_Texture* texture = textures_.get(webView->snapshot());
    if (texture && meets(area, over.clip)) copy(texture, area, over, true);
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  endFrame();
}

void TreePainter::endFrame() {
  ++frame_;
  svg_.endFrame();
  text_.endFrame();
  libs::dropStale(masks_, frame_, kKeepFrames);
  libs::dropStale(halos_, frame_, kKeepFrames);
  textures_.endFrame();
}

std::optional<TreePainter::State> TreePainter::inside(const DisplayObject& object,
                                                      const State& parent) {
  if (!object.visible() || object.alpha() <= 0) return std::nullopt;
  State state;
  state.transform = parent.transform.compose(object.localTransform());
  state.alpha = parent.alpha * std::min(1.0, object.alpha());
  state.clip = parent.clip;
  if (object.clip()) state.clip = intersect(state.clip, state.transform.apply(*object.clip()));
  if (state.clip.empty()) return std::nullopt;
  return state;
}

void TreePainter::drawObject(const DisplayObject& object, const State& parent) {
  std::optional<State> state = inside(object, parent);
  if (!state) return;
  if (object.glow()) drawGlow(object, *state);
  drawContent(object, *state);
}

bool TreePainter::missesClip(const DisplayObject& object, const State& state) {
  if (object.drawsOutsideBounds()) return false;
  Rect drawn = state.transform.apply(object.contentBounds());
  return !meets(widened(drawn, kCullSlack, kCullSlack), state.clip);
}

void TreePainter::drawContent(const DisplayObject& object, const State& state) {
  if (auto sprite = dynamic_cast<const Sprite*>(&object)) {
    // A container off the screen costs one rectangle test, whatever it holds.
    if (missesClip(object, state)) return;
    for (const DisplayObjectPtr& child : sprite->children()) drawObject(*child, state);
    return;
  }
  // Leaves are culled by their own box.
  if (!meets(state.transform.apply(object.contentBounds()), state.clip)) return;
  if (auto shape = dynamic_cast<const Shape*>(&object))
    drawShape(*shape, state);
  else if (auto bitmap = dynamic_cast<const Bitmap*>(&object))
    drawBitmap(*bitmap, state);
  else if (auto field = dynamic_cast<const TextField*>(&object))
    drawText(*field, state);
}

void TreePainter::drawShape(const Shape& shape, const State& state) {
  for (const Shape::Primitive& p : shape.primitives())
    if (meets(state.transform.apply(p.rect), state.clip)) drawPrimitive(p, state);
}

void TreePainter::drawPrimitive(const Shape::Primitive& p, const State& state) {
  Rect dest = state.transform.apply(p.rect);
  double alpha = p.alpha * state.alpha;
  if (p.kind == Shape::Primitive::Kind::Rect) {
    fill(dest, p.color, alpha, state);
    return;
  }
  double scale = std::min(std::abs(state.transform.scaleX), std::abs(state.transform.scaleY));
  MaskSpec spec;
  spec.width = pixels(dest.width);
  spec.height = pixels(dest.height);
  spec.radius = p.kind == Shape::Primitive::Kind::Circle ? std::min(spec.width, spec.height) / 2.0
                                                         : p.radius * scale;
  dest = {std::round(dest.x), std::round(dest.y), static_cast<double>(spec.width),
          static_cast<double>(spec.height)};
  copy(textures_.get(mask(spec)), dest, state, false, p.color, alpha);
}

PicturePtr TreePainter::bitmapPicture(const Bitmap& bitmap, const Rect& screenRect) {
  if (bitmap.vectorPath().empty()) return bitmap.picture();
  return svg_.picture(bitmap.vectorPath(), rasterSide(screenRect.width),
                      rasterSide(screenRect.height));
}

void TreePainter::prepareArtwork(const DisplayObject& object, const Transform& parent,
                                 const Rect& ahead) {
  Transform transform = parent.compose(object.localTransform());
  if (auto sprite = dynamic_cast<const Sprite*>(&object)) {
    if (!meets(transform.apply(sprite->extentBounds()), ahead)) return;
    for (const DisplayObjectPtr& child : sprite->children())
      prepareArtwork(*child, transform, ahead);
    return;
  }
  auto bitmap = dynamic_cast<const Bitmap*>(&object);
  if (!bitmap || bitmap->vectorPath().empty()) return;
  Rect shown = transform.apply(bitmap->contentBounds());
  if (shown.width < 1 || shown.height < 1) return;
  svg_.prepare(bitmap->vectorPath(), rasterSide(std::round(shown.width)),
               rasterSide(std::round(shown.height)));
}

void TreePainter::drawBitmap(const Bitmap& bitmap, const State& state) {
  Rect dest = state.transform.apply(bitmap.contentBounds());
  bool vector = !bitmap.vectorPath().empty();
  // Artwork is rasterised at its displayed size: placed on whole pixels it is drawn 1:1.
  if (vector)
    dest = {std::round(dest.x), std::round(dest.y), std::round(dest.width),
            std::round(dest.height)};
  SDL_Texture* texture = textures_.get(bitmapPicture(bitmap, dest));
  if (!texture) return;
  copy(texture, dest, state, bitmap.smoothing() && !vector);
}

// Glyphs are drawn at the vertical scale: a stretched field is laid out as wide as it is drawn.
double TreePainter::drawnAspect(const State& state) {
  return std::abs(state.transform.scaleX / state.transform.scaleY);
}

namespace {

// The characters of a run (in the field's units) that reach into [left, right]; measuring is in
// glyph units, `aspect` times as wide.
TextRun visiblePart(const TextField& field, const TextRun& run, double left, double right,
                    double aspect) {
  TextRun glyphs{run.text, run.x * aspect, run.width * aspect};
  TextRun cut = cutRun(field.engine(), field.format(), glyphs, left * aspect, right * aspect);
  return {std::move(cut.text), cut.x / aspect, cut.width / aspect};
}

bool sticksOut(const TextRun& run, double left, double right) {
  return run.x < left || run.x + run.width > right;
}

}  // namespace

// What a field shows is what lies in its box: a line that starts below the box is not drawn, and
// a run that reaches past the box's sides is cut to them (a character on an edge stays whole).
// Lines outside the clip are not drawn either, and a run still wider than the clip is cut to it,
// so that no text texture is larger than the screen however long the text. An editable field
// also clips its caret to the box: a long address scrolls inside it.
void TreePainter::drawText(const TextField& field, const State& outer) {
  if (outer.transform.scaleX == 0 || outer.transform.scaleY == 0) return;
  State state = outer;
  if (field.editable())
    state.clip = intersect(outer.clip, outer.transform.apply(field.contentBounds()));
  if (state.clip.empty()) return;
  const double aspect = drawnAspect(state);
  const TextLayout& layout = field.shownLayout(aspect);
  const TextFormat& format = field.format();
  double scale = std::abs(state.transform.scaleY);
  double lineHeight = field.engine().metrics(format).lineHeight;
  Point a = state.transform.invert({state.clip.x, state.clip.y});
  Point b =
      state.transform.invert({state.clip.x + state.clip.width, state.clip.y + state.clip.height});
  double clipLeft = std::min(a.x, b.x), clipRight = std::max(a.x, b.x);
  double top = std::min(a.y, b.y), bottom = std::min(std::max(a.y, b.y), field.boxHeight());
  for (const TextLine& line : layout.lines) {
    if (line.y > 0 && line.y >= bottom) break;  // the first line always shows
    if (line.y + lineHeight <= top) continue;
    for (const TextRun& whole : line.runs) {
      TextRun run = sticksOut(whole, 0, field.boxWidth())
                        ? visiblePart(field, whole, 0, field.boxWidth(), aspect)
                        : whole;
      if (run.width * std::abs(state.transform.scaleX) > state.clip.width &&
          sticksOut(run, clipLeft, clipRight))
        run = visiblePart(field, run, clipLeft, clipRight, aspect);
      Point at = state.transform.apply(Point{run.x, line.y});
      TextPainter::Run drawn = text_.run(field.engine(), format, format.size * scale, run.text);
      if (!drawn.texture) continue;
      Rect dest{std::round(at.x), std::round(at.y), static_cast<double>(drawn.width),
                static_cast<double>(drawn.height)};
      if (meets(dest, state.clip))
        copy(drawn.texture, dest, state, false, format.color, state.alpha);
    }
  }
  if (field.editable() && focus_ == &field) drawCaret(field, state);
}

void TreePainter::drawCaret(const TextField& field, const State& state) {
  fill(state.transform.apply(field.caretRect(drawnAspect(state))), field.format().color,
       state.alpha, state);
}

void TreePainter::drawGlow(const DisplayObject& object, const State& state) {
  GlowSpec spec = glowSpec(*object.glow(), viewScale_);
  // The halo follows the shapes of the pictures inside; anything else gets one around its box.
  if (glowPictures(object, state, spec) > 0) return;
  Rect box = state.transform.apply(object.contentBounds());
  int m = spec.margin();
  MaskSpec halo;
  halo.width = pixels(box.width) + 2 * m;
  halo.height = pixels(box.height) + 2 * m;
  halo.inset = m;
  halo.radius = m;
  halo.feather = 2.0 * std::max({spec.blurX, spec.blurY, 1});
  halo.gain = spec.strength;
  Rect dest{std::round(box.x) - m, std::round(box.y) - m, static_cast<double>(halo.width),
            static_cast<double>(halo.height)};
  copy(textures_.get(mask(halo)), dest, state, false, spec.color, spec.alpha * state.alpha);
}

int TreePainter::glowPictures(const DisplayObject& object, const State& state,
                              const GlowSpec& spec) {
  if (auto bitmap = dynamic_cast<const Bitmap*>(&object)) {
    Rect dest = state.transform.apply(bitmap->contentBounds());
    if (!meets(dest, state.clip)) return 1;  // off screen: its halo is not drawn either
    drawHalo(bitmapPicture(*bitmap, dest), dest, spec, state);
    return 1;
  }
  auto sprite = dynamic_cast<const Sprite*>(&object);
  if (!sprite) return 0;
  int found = 0;
  for (const DisplayObjectPtr& child : sprite->children())
    if (std::optional<State> inner = inside(*child, state))
      found += glowPictures(*child, *inner, spec);
  return found;
}

void TreePainter::drawHalo(const PicturePtr& source, Rect dest, const GlowSpec& spec,
                           const State& state) {
  if (!source) return;
  PicturePtr picture = halo(source, spec);
  double sx = dest.width / source->width, sy = dest.height / source->height;
  int m = spec.margin();
  Rect around{dest.x - m * sx, dest.y - m * sy, picture->width * sx, picture->height * sy};
  copy(textures_.get(picture), around, state, true, 0xFFFFFF, state.alpha);
}

PicturePtr TreePainter::mask(const MaskSpec& spec) {
  auto it = masks_.find(spec);
  if (it == masks_.end())
    it = masks_.emplace(spec, CachedPicture{{}, roundedRectMask(spec), 0}).first;
  it->second.lastUsed = frame_;
  return it->second.picture;
}

PicturePtr TreePainter::halo(const PicturePtr& source, const GlowSpec& spec) {
  auto key = std::make_pair(source.get(), spec);
  auto it = halos_.find(key);
  if (it != halos_.end() && it->second.source.lock() != source) {
    halos_.erase(it);
    it = halos_.end();
  }
  if (it == halos_.end())
    it = halos_.emplace(key, CachedPicture{source, glowHalo(*source, spec), 0}).first;
  it->second.lastUsed = frame_;
  return it->second.picture;
}

void TreePainter::copy(SDL_Texture* texture, Rect dest, const State& state, bool smooth, Color tint,
                       double alpha) {
  if (!texture || dest.empty() || !applyClip(state.clip)) return;
  SDL_SetTextureScaleMode(texture, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_SetTextureColorMod(texture, (tint >> 16) & 0xFF, (tint >> 8) & 0xFF, tint & 0xFF);
  SDL_SetTextureAlphaMod(texture, byte(alpha));
  int flip = SDL_FLIP_NONE;
  if (state.transform.scaleX < 0) flip |= SDL_FLIP_HORIZONTAL;
  if (state.transform.scaleY < 0) flip |= SDL_FLIP_VERTICAL;
  SDL_FRect to{static_cast<float>(dest.x), static_cast<float>(dest.y),
               static_cast<float>(dest.width), static_cast<float>(dest.height)};
  // An opaque picture drawn faded blends for that one copy (SDL takes the mode with the copy).
  SDL_BlendMode own = SDL_BLENDMODE_BLEND;
  SDL_GetTextureBlendMode(texture, &own);
  bool fadedOpaque = own == SDL_BLENDMODE_NONE && byte(alpha) < 255;
  if (fadedOpaque) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_RenderCopyExF(renderer_, texture, nullptr, &to, 0, nullptr,
                    static_cast<SDL_RendererFlip>(flip));
  if (fadedOpaque) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
}

void TreePainter::fill(Rect dest, Color color, double alpha, const State& state) {
  SDL_Rect area = toPixelRect(dest);
  if (area.w <= 0 || area.h <= 0 || !applyClip(state.clip)) return;
  Uint8 opacity = byte(alpha);
  SDL_SetRenderDrawBlendMode(renderer_, opacity < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF,
                         opacity);
  SDL_RenderFillRect(renderer_, &area);
}

bool TreePainter::applyClip(const Rect& clip) {
  SDL_Rect r = toPixelRect(clip);
  // SDL reads an empty clip rectangle as "no clipping": nothing may be drawn then.
  if (r.w <= 0 || r.h <= 0) return false;
  if (r.x != appliedClip_.x || r.y != appliedClip_.y || r.w != appliedClip_.w ||
      r.h != appliedClip_.h) {
    appliedClip_ = r;
    SDL_RenderSetClipRect(renderer_, &r);
  }
  return true;
}

}  // namespace rt::sdl
