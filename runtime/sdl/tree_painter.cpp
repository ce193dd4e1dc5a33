#include "runtime/sdl/tree_painter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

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

SDL_Rect cut(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect r{};
  return SDL_IntersectRect(&a, &b, &r) ? r : SDL_Rect{};
}

bool holds(const SDL_Rect& outer, const SDL_Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

bool isEmpty(const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }

// Every pixel a copy to `to` may touch, however the renderer rounds.
SDL_Rect outward(const SDL_FRect& to) {
  int x0 = int(std::floor(to.x)), y0 = int(std::floor(to.y));
  return {x0, y0, int(std::ceil(to.x + to.w)) - x0, int(std::ceil(to.y + to.h)) - y0};
}

// The pixels of a copy placed on whole pixels; nothing for one that is not.
SDL_Rect onWholePixels(const SDL_FRect& to) {
  auto whole = [](float v) { return std::abs(v - std::round(v)) < 1e-4f; };
  if (!whole(to.x) || !whole(to.y) || !whole(to.w) || !whole(to.h)) return {};
  return {int(std::lround(to.x)), int(std::lround(to.y)), int(std::lround(to.w)),
          int(std::lround(to.h))};
}

bool sameRect(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

SDL_FRect toFRect(const Rect& r) {
  return {float(r.x), float(r.y), float(r.width), float(r.height)};
}

// A container is passed over when its bounds miss the clip by more than rounding: what it
// draws lies inside them, and each of its children is culled by its own box anyway.
constexpr double kCullSlack = 1;

// `area` (target pixels), `slack` pixels wider on each side, in the coordinates that
// `transform` takes to the target; nothing when the transform flattens them.
std::optional<Rect> ownArea(const Transform& transform, const Rect& area, double slack) {
  if (transform.scaleX == 0 || transform.scaleY == 0) return std::nullopt;
  const Rect wide = widened(area, slack, slack);
  const Point a = transform.invert({wide.x, wide.y});
  const Point b = transform.invert({wide.right(), wide.bottom()});
  return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// The children of `sprite` (placed by `transform`) that may draw in `area`: those near it, or
// all when some draw outside their bounds.
Sprite::Children childrenIn(const Sprite& sprite, const Transform& transform, const Rect& area) {
  const std::optional<Rect> own = ownArea(transform, area, 2 * kCullSlack);
  if (!own || sprite.drawsOutsideBounds())
    return {sprite.children().begin(), sprite.children().end()};
  return sprite.childrenNear(*own);
}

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

namespace {

// Mesa's GL keeps the page's texture with red first and turns the picture's pixels (blue first)
// one by one as they are written, most of what a new picture of a playing video costs the app's
// thread; turned here, many at a time, the write is a copy there.
std::uint32_t pageFormatFor(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  const bool gl = SDL_GetRendererInfo(renderer, &info) == 0 && std::string(info.name) == "opengl";
  return gl ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

TreePainter::TreePainter(SDL_Renderer* renderer, std::string artDir)
    : renderer_(renderer),
      textures_(renderer, kKeepFrames),
      svg_(std::move(artDir), kKeepFrames),
      text_(renderer, kKeepFrames),
      pageFormat_(pageFormatFor(renderer)) {}

void TreePainter::record(const Stage& stage, const WebView* webView, const Transform& view) {
  commands_.clear();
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
    Rect area = view.apply(webView->viewport());
    SDL_Rect written{};
    SDL_Texture* texture = pageTexture(*webView, written);
    if (texture && meets(area, screen.clip)) copyPage(texture, area, screen, written);
  }
  markHidden();
}

SDL_Texture* TreePainter::pageTexture(const WebView& webView, SDL_Rect& written) {
  const PicturePtr page = webView.snapshot();
  const std::uint64_t version = webView.snapshotVersion();
  if (!page || page->width <= 0 || page->height <= 0) return nullptr;
  const SDL_Rect all{0, 0, page->width, page->height};
  int width = 0, height = 0;
  if (pageTexture_) SDL_QueryTexture(pageTexture_.get(), nullptr, nullptr, &width, &height);
  const bool sized = pageTexture_ && width == page->width && height == page->height;
  const bool same = sized && pageShown_.lock() == page;
  if (same && version == pageVersion_) return pageTexture_.get();
  if (!sized) {
    pageTexture_.reset(SDL_CreateTexture(renderer_, pageFormat_, SDL_TEXTUREACCESS_STREAMING,
                                         page->width, page->height));
    if (!pageTexture_) return nullptr;
  }
  // The same picture drawn anew: only where it changed is written again.
  written = same ? cut(outward(toFRect(webView.changedSince(pageVersion_))), all) : all;
  if (!isEmpty(written)) writePage(*page, written);
  if (!same)
    SDL_SetTextureBlendMode(pageTexture_.get(),
                            isOpaque(*page) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  pageShown_ = page;
  pageVersion_ = version;
  return pageTexture_.get();
}

void TreePainter::writePage(const Picture& page, const SDL_Rect& part) {
  const std::uint32_t* from = page.pixels.data() + std::ptrdiff_t(part.y) * page.width + part.x;
  if (pageFormat_ == SDL_PIXELFORMAT_ARGB8888) {
    SDL_UpdateTexture(pageTexture_.get(), &part, from, page.width * 4);
    return;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(pageTexture_.get(), &part, &pixels, &pitch) != 0) return;
  for (int y = 0; y < part.h; ++y) {
    const std::uint32_t* row = from + std::ptrdiff_t(y) * page.width;
    auto* to = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(pixels) +
                                                std::ptrdiff_t(y) * pitch);
    std::transform(row, row + part.w, to, [](std::uint32_t p) {
      return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    });
  }
  SDL_UnlockTexture(pageTexture_.get());
}

void TreePainter::copyPage(SDL_Texture* texture, const Rect& area, const State& screen,
                           const SDL_Rect& written) {
  int width = 0, height = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
  // Shown at its own size on whole pixels, the page needs no smoothing, which costs a software
  // rasteriser several times a plain copy.
  const SDL_Rect own = onWholePixels(toFRect(area));
  const bool smooth = own.w != width || own.h != height;
  const std::size_t before = commands_.size();
  copy(texture, area, screen, smooth, 0xFFFFFF, 1, !isEmpty(written));
  if (commands_.size() == before || isEmpty(written)) return;
  DrawCommand& c = commands_.back();
  if (written.w == width && written.h == height) return;
  const double sx = c.to.w / width, sy = c.to.h / height;
  // A smoothed copy blends each pixel with its neighbours: the new part reaches a source pixel
  // further.
  const Rect lands{c.to.x + (written.x - 1) * sx, c.to.y + (written.y - 1) * sy,
                   (written.w + 2) * sx, (written.h + 2) * sy};
  c.freshPart = cut(outward(toFRect(lands)), c.reach);
}

void TreePainter::paint(const Stage& stage, const WebView* webView, const Transform& view) {
  record(stage, webView, view);
  replay({}, true);
  last_ = std::move(commands_);
  endFrame();
}

std::vector<SDL_Rect> TreePainter::changes(const Stage& stage, const WebView* webView,
                                           const Transform& view, int targetWidth,
                                           int targetHeight) {
  record(stage, webView, view);
  const SDL_Rect whole{0, 0, targetWidth, targetHeight};
  if (last_.empty()) return {whole};
  std::vector<SDL_Rect> areas = changedAreas();
  double changed = 0;
  for (const SDL_Rect& a : areas) changed += double(a.w) * a.h;
  // A change over most of the screen costs no less drawn in part.
  if (2 * changed > double(whole.w) * whole.h) return {whole};
  return areas;
}

void TreePainter::drawChanges(const std::vector<SDL_Rect>& areas, bool whole) {
  if (whole)
    replay({}, true);
  else
    for (const SDL_Rect& area : areas)
      if (area.w > 0 && area.h > 0) replay(area, false);
  last_ = std::move(commands_);
  endFrame();
}

void TreePainter::drawLastAgain() {
  std::swap(commands_, last_);
  replay({}, true);
  std::swap(commands_, last_);
}

void TreePainter::endFrame() {
  ++frame_;
  svg_.endFrame();
  text_.endFrame();
  libs::dropStale(masks_, frame_, kKeepFrames);
  libs::dropStale(halos_, frame_, kKeepFrames);
  libs::dropStale(shrunk_, frame_, kKeepFrames,
                  [](const CachedPicture& entry) { return entry.source.expired(); });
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
    for (const DisplayObjectPtr& child : childrenIn(*sprite, state.transform, state.clip))
      drawObject(*child, state);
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
  copyPicture(mask(spec), dest, state, false, p.color, alpha);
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
    const std::optional<Rect> own = ownArea(transform, ahead, kCullSlack);
    const Sprite::Children near =
        own ? sprite->extentsNear(*own)
            : Sprite::Children{sprite->children().begin(), sprite->children().end()};
    for (const DisplayObjectPtr& child : near) prepareArtwork(*child, transform, ahead);
    return;
  }
  auto bitmap = dynamic_cast<const Bitmap*>(&object);
  if (!bitmap || bitmap->vectorPath().empty()) return;
  Rect shown = transform.apply(bitmap->contentBounds());
  if (shown.width < 1 || shown.height < 1 || !meets(shown, ahead)) return;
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
  bool smooth = bitmap.smoothing() && !vector;
  PicturePtr picture = bitmapPicture(bitmap, dest);
  copyPicture(smooth ? shownSmaller(picture, dest) : picture, dest, state, smooth, 0xFFFFFF,
              state.alpha);
}

PicturePtr TreePainter::shownSmaller(const PicturePtr& picture, const Rect& screenRect) {
  if (!picture) return picture;
  const int width = pixels(screenRect.width), height = pixels(screenRect.height);
  if (width >= picture->width || height >= picture->height) return picture;
  auto key = std::make_tuple(picture.get(), width, height);
  auto it = shrunk_.find(key);
  if (it != shrunk_.end() && it->second.source.lock() != picture) {
    shrunk_.erase(it);
    it = shrunk_.end();
  }
  if (it == shrunk_.end())
    it = shrunk_.emplace(key, CachedPicture{picture, shrunkPicture(*picture, width, height), 0})
             .first;
  it->second.lastUsed = frame_;
  return it->second.picture;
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
        copy(drawn.texture, dest, state, false, format.color, state.alpha, drawn.fresh);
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
  copyPicture(mask(halo), dest, state, false, spec.color, spec.alpha * state.alpha);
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
  copyPicture(picture, around, state, true, 0xFFFFFF, state.alpha);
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

namespace {

// The pixels every renderer paints with a copy to `to` of a whole number of pixels: those it
// covers whole (the software renderer cuts a place to whole pixels, GL paints the pixels whose
// middles it holds).
SDL_Rect surelyPainted(const SDL_FRect& to) {
  auto whole = [](float v) { return std::abs(v - std::round(v)) < 1e-4f; };
  if (!whole(to.w) || !whole(to.h)) return {};
  auto from = [&](float v) { return whole(v) ? int(std::lround(v)) : int(std::ceil(v)); };
  auto upTo = [&](float v) { return whole(v) ? int(std::lround(v)) : int(std::floor(v)); };
  int x0 = from(to.x), y0 = from(to.y);
  return {x0, y0, upTo(to.x + to.w) - x0, upTo(to.y + to.h) - y0};
}

// The colour a copy of a core of `argb` comes out in with the copy's colour and alpha `mod`,
// where a fill in it paints the very same pixels: white tinted, or any colour untinted.
std::optional<SDL_Color> coreColour(std::uint32_t argb, const SDL_Color& mod) {
  SDL_Color out{Uint8((argb >> 16) & 0xFF), Uint8((argb >> 8) & 0xFF), Uint8(argb & 0xFF),
                Uint8(argb >> 24)};
  bool white = (argb & 0xFFFFFF) == 0xFFFFFF;
  bool untinted = mod.r == 255 && mod.g == 255 && mod.b == 255;
  if (white) {
    out.r = mod.r;
    out.g = mod.g;
    out.b = mod.b;
  } else if (!untinted) {
    return std::nullopt;
  }
  if (out.a == 255)
    out.a = mod.a;
  else if (mod.a != 255)
    return std::nullopt;
  return out;
}

}  // namespace

void TreePainter::copyPicture(const PicturePtr& picture, Rect dest, const State& state, bool smooth,
                              Color tint, double alpha) {
  SDL_Texture* texture = textures_.get(picture);
  if (texture) copy(texture, dest, state, smooth, tint, alpha, false, textures_.core(picture));
}

void TreePainter::copy(SDL_Texture* texture, Rect dest, const State& state, bool smooth, Color tint,
                       double alpha, bool fresh, const ColourCore* core) {
  SDL_Rect clip = toPixelRect(state.clip);
  if (!texture || dest.empty() || isEmpty(clip)) return;
  DrawCommand c;
  c.texture = texture;
  c.fresh = fresh || textures_.fresh(texture);
  c.to = {static_cast<float>(dest.x), static_cast<float>(dest.y), static_cast<float>(dest.width),
          static_cast<float>(dest.height)};
  c.clip = clip;
  c.scaleMode = smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
  c.color = {Uint8((tint >> 16) & 0xFF), Uint8((tint >> 8) & 0xFF), Uint8(tint & 0xFF),
             byte(alpha)};
  int flip = SDL_FLIP_NONE;
  if (state.transform.scaleX < 0) flip |= SDL_FLIP_HORIZONTAL;
  if (state.transform.scaleY < 0) flip |= SDL_FLIP_VERTICAL;
  c.flip = static_cast<SDL_RendererFlip>(flip);
  SDL_BlendMode own = SDL_BLENDMODE_BLEND;
  SDL_GetTextureBlendMode(texture, &own);
  // Flipped copies keep blending: the software renderer turns them through a surface of its own.
  bool plain = own == SDL_BLENDMODE_NONE && c.color.a == 255 && c.flip == SDL_FLIP_NONE;
  c.blend = plain ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
  if (c.blend == SDL_BLENDMODE_BLEND && c.color.a == 0) return;  // it would change nothing
  c.reach = cut(outward(c.to), clip);
  if (isEmpty(c.reach)) return;
  if (c.blend == SDL_BLENDMODE_NONE) c.cover = cut(surelyPainted(c.to), clip);
  SDL_Rect at = onWholePixels(c.to);
  std::optional<SDL_Color> colour = core ? coreColour(core->argb, c.color) : std::nullopt;
  // Flipped or not, a picture of one colour looks the same.
  if (colour && !isEmpty(at) && core->whole()) {
    addFill(at, *colour, clip);
    return;
  }
  if (colour && c.flip == SDL_FLIP_NONE && c.blend == own && at.w == core->width &&
      at.h == core->height && c.scaleMode == SDL_ScaleModeNearest) {
    c.core = core->band;
    c.coreColour = *colour;
    if (colour->a == 255) c.cover = cut({at.x, at.y + core->band.y, at.w, core->band.h}, clip);
  }
  commands_.push_back(c);
}

void TreePainter::fill(Rect dest, Color color, double alpha, const State& state) {
  addFill(
      toPixelRect(dest),
      {Uint8((color >> 16) & 0xFF), Uint8((color >> 8) & 0xFF), Uint8(color & 0xFF), byte(alpha)},
      toPixelRect(state.clip));
}

void TreePainter::addFill(const SDL_Rect& area, const SDL_Color& color, const SDL_Rect& clip) {
  // A fill with no alpha changes nothing (a hit area).
  if (isEmpty(area) || isEmpty(clip) || color.a == 0) return;
  DrawCommand c;
  c.area = area;
  c.clip = clip;
  c.color = color;
  c.blend = c.color.a < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
  c.reach = cut(area, clip);
  if (isEmpty(c.reach)) return;
  if (c.blend == SDL_BLENDMODE_NONE) c.cover = c.reach;
  commands_.push_back(c);
}

bool TreePainter::sameCopy(const DrawCommand& a, const DrawCommand& b) {
  return a.texture == b.texture && a.to.x == b.to.x && a.to.y == b.to.y && a.to.w == b.to.w &&
         a.to.h == b.to.h && sameRect(a.area, b.area) && sameRect(a.clip, b.clip) &&
         a.scaleMode == b.scaleMode && a.color.r == b.color.r && a.color.g == b.color.g &&
         a.color.b == b.color.b && a.color.a == b.color.a && a.flip == b.flip && a.blend == b.blend;
}

// A texture made this frame may have a dead one's address: its copy is new.
bool TreePainter::sameDrawing(const DrawCommand& a, const DrawCommand& before) {
  return !a.fresh && sameCopy(a, before);
}

namespace {

// Boxes that overlap, or lie so near that one box around both costs about what the two cost,
// become one; more than a few are joined where joining adds least.
constexpr int kNearPixels = 16;
constexpr std::size_t kMaxAreas = 4;

SDL_Rect around(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect r{};
  SDL_UnionRect(&a, &b, &r);
  return r;
}

double areaOf(const SDL_Rect& r) { return double(r.w) * r.h; }

bool near(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect grown{a.x - kNearPixels, a.y - kNearPixels, a.w + 2 * kNearPixels,
                 a.h + 2 * kNearPixels};
  return SDL_HasIntersection(&grown, &b);
}

// Joins `boxes` until none is near another and there are at most kMaxAreas.
std::vector<SDL_Rect> joined(std::vector<SDL_Rect> boxes) {
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = 0; i < boxes.size() && !again; ++i)
      for (std::size_t j = i + 1; j < boxes.size() && !again; ++j)
        if (near(boxes[i], boxes[j])) {
          boxes[i] = around(boxes[i], boxes[j]);
          boxes.erase(boxes.begin() + long(j));
          again = true;
        }
    if (again || boxes.size() <= kMaxAreas) continue;
    std::size_t bi = 0, bj = 1;
    double least = -1;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        double added = areaOf(around(boxes[i], boxes[j])) - areaOf(boxes[i]) - areaOf(boxes[j]);
        if (least < 0 || added < least) {
          least = added;
          bi = i;
          bj = j;
        }
      }
    boxes[bi] = around(boxes[bi], boxes[bj]);
    boxes.erase(boxes.begin() + long(bj));
    again = true;
  }
  return boxes;
}

}  // namespace

// The two frames' commands are matched in order; where they part, the nearest match a few
// commands on takes up again (one added or gone, such as a text that shows or hides). What is
// left unmatched in either frame is where the pixels may differ: outside it both frames make
// the same copies in the same order.
std::vector<SDL_Rect> TreePainter::changedAreas() const {
  constexpr std::size_t kLookAhead = 8;
  std::vector<SDL_Rect> boxes;
  auto addArea = [&boxes](const SDL_Rect& area) {
    if (isEmpty(area)) return;
    for (SDL_Rect& box : boxes)
      if (near(box, area)) {
        box = around(box, area);
        return;
      }
    boxes.push_back(area);
  };
  auto add = [&addArea](const DrawCommand& command) {
    if (!command.hidden) addArea(command.reach);
  };
  const std::size_t nowCount = commands_.size(), lastCount = last_.size();
  std::size_t now = 0, last = 0;
  while (now < nowCount && last < lastCount) {
    if (sameDrawing(commands_[now], last_[last])) {
      ++now;
      ++last;
      continue;
    }
    // A texture written in part (the page's picture where the page drew) is new only there.
    if (!isEmpty(commands_[now].freshPart) && sameCopy(commands_[now], last_[last])) {
      if (!commands_[now].hidden) addArea(commands_[now].freshPart);
      ++now;
      ++last;
      continue;
    }
    std::size_t added = 0, gone = 0;
    for (std::size_t k = 1; k <= kLookAhead && !added && !gone; ++k) {
      if (now + k < nowCount && sameDrawing(commands_[now + k], last_[last]))
        added = k;
      else if (last + k < lastCount && sameDrawing(commands_[now], last_[last + k]))
        gone = k;
    }
    if (!added && !gone) added = gone = 1;  // one changed in place
    for (std::size_t k = 0; k < added; ++k) add(commands_[now++]);
    for (std::size_t k = 0; k < gone; ++k) add(last_[last++]);
  }
  while (now < nowCount) add(commands_[now++]);
  while (last < lastCount) add(last_[last++]);
  return joined(std::move(boxes));
}

namespace {

// A fill is cut into at most this many boxes around the covers above it; more cost more than
// the pixels they spare.
constexpr std::size_t kMaxPieces = 24;

// What of `r` lies outside `hole`, in at most four boxes, added to `out`.
void subtract(const SDL_Rect& r, const SDL_Rect& hole, std::vector<SDL_Rect>& out) {
  SDL_Rect h = cut(r, hole);
  if (isEmpty(h)) {
    out.push_back(r);
    return;
  }
  const int rBottom = r.y + r.h, hBottom = h.y + h.h, rRight = r.x + r.w, hRight = h.x + h.w;
  if (h.y > r.y) out.push_back({r.x, r.y, r.w, h.y - r.y});
  if (hBottom < rBottom) out.push_back({r.x, hBottom, r.w, rBottom - hBottom});
  if (h.x > r.x) out.push_back({r.x, h.y, h.x - r.x, h.h});
  if (hRight < rRight) out.push_back({hRight, h.y, rRight - hRight, h.h});
}

// The boxes of `r` that no cover holds; `r` itself when that takes too many.
std::vector<SDL_Rect> uncovered(const SDL_Rect& r, const std::vector<SDL_Rect>& covers) {
  std::vector<SDL_Rect> parts{r}, next;
  for (const SDL_Rect& cover : covers) {
    next.clear();
    for (const SDL_Rect& part : parts) subtract(part, cover, next);
    parts.swap(next);
    if (parts.size() > kMaxPieces) return {r};
  }
  return parts;
}

}  // namespace

SDL_Rect TreePainter::targetArea() const {
  SDL_Rect area{};
  if (SDL_Texture* target = SDL_GetRenderTarget(renderer_))
    SDL_QueryTexture(target, nullptr, nullptr, &area.w, &area.h);
  else
    SDL_GetRendererOutputSize(renderer_, &area.w, &area.h);
  return area;
}

namespace {

// The opaque boxes kept while the commands are gone through from the top down: the largest
// few, where more cost more to look through than they spare.
void keepCover(std::vector<SDL_Rect>& covers, const SDL_Rect& cover) {
  constexpr std::size_t kMaxCovers = 16;
  if (isEmpty(cover)) return;
  if (covers.size() < kMaxCovers) {
    covers.push_back(cover);
    return;
  }
  auto smallest = std::min_element(covers.begin(), covers.end(), [](const auto& a, const auto& b) {
    return double(a.w) * a.h < double(b.w) * b.h;
  });
  if (double(smallest->w) * smallest->h < double(cover.w) * cover.h) *smallest = cover;
}

bool coveredBy(const std::vector<SDL_Rect>& covers, const SDL_Rect& r) {
  return std::any_of(covers.begin(), covers.end(), [&r](const SDL_Rect& c) { return holds(c, r); });
}

}  // namespace

// A list's items that pass under an opaque picture change commands there but no pixel: such a
// command is no change for changedAreas, in whichever frame it is (where its cover itself
// changes, the cover's box is a change).
void TreePainter::markHidden() {
  std::vector<SDL_Rect> covers;
  for (std::size_t i = commands_.size(); i-- > 0;) {
    DrawCommand& c = commands_[i];
    c.hidden = coveredBy(covers, c.reach) ||
               (!c.texture && !covers.empty() && uncovered(c.reach, covers).empty());
    if (!c.hidden) keepCover(covers, c.cover);
  }
}

void TreePainter::replay(const SDL_Rect& area, bool whole) {
  // From the top down: a command whose pixels a later opaque one paints over is left out, and
  // a fill loses what later ones paint over.
  std::vector<SDL_Rect> covers;
  std::vector<bool> drawn(commands_.size(), false);
  std::vector<std::vector<SDL_Rect>> pieces(commands_.size());
  for (std::size_t i = commands_.size(); i-- > 0;) {
    const DrawCommand& c = commands_[i];
    SDL_Rect reach = whole ? c.reach : cut(c.reach, area);
    if (isEmpty(reach) || coveredBy(covers, reach)) continue;
    if (!c.texture && !covers.empty()) {
      pieces[i] = uncovered(reach, covers);
      if (pieces[i].empty()) continue;  // the covers above hold it between them
    }
    drawn[i] = true;
    keepCover(covers, whole ? c.cover : cut(c.cover, area));
  }
  const SDL_Rect target = whole ? targetArea() : area;
  appliedClip_ = {0, 0, -1, -1};
  SDL_RenderSetClipRect(renderer_, whole ? nullptr : &area);
  if (!whole) appliedClip_ = area;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  for (const SDL_Rect& part : uncovered(target, covers)) SDL_RenderFillRect(renderer_, &part);
  for (std::size_t i = 0; i < commands_.size(); ++i)
    if (drawn[i]) issue(commands_[i], area, pieces[i]);
  SDL_RenderSetClipRect(renderer_, nullptr);
}

void TreePainter::issue(const DrawCommand& c, const SDL_Rect& area,
                        const std::vector<SDL_Rect>& pieces) {
  applyClip(isEmpty(area) ? c.clip : cut(c.clip, area));
  if (!c.texture) {
    SDL_SetRenderDrawBlendMode(renderer_, c.blend);
    SDL_SetRenderDrawColor(renderer_, c.color.r, c.color.g, c.color.b, c.color.a);
    if (pieces.empty())
      SDL_RenderFillRect(renderer_, &c.area);
    else
      SDL_RenderFillRects(renderer_, pieces.data(), int(pieces.size()));
    return;
  }
  SDL_SetTextureScaleMode(c.texture, c.scaleMode);
  SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
  SDL_SetTextureAlphaMod(c.texture, c.color.a);
  if (!isEmpty(c.core)) {
    issueAroundCore(c);
    return;
  }
  // An opaque picture drawn faded blends for that one copy (SDL takes the mode with the copy).
  SDL_BlendMode own = SDL_BLENDMODE_BLEND;
  SDL_GetTextureBlendMode(c.texture, &own);
  if (own == c.blend) {
    SDL_RenderCopyExF(renderer_, c.texture, nullptr, &c.to, 0, nullptr, c.flip);
    return;
  }
  // The software renderer reads the mode when it runs its queue: the copy is run first.
  SDL_SetTextureBlendMode(c.texture, c.blend);
  SDL_RenderCopyExF(renderer_, c.texture, nullptr, &c.to, 0, nullptr, c.flip);
  SDL_RenderFlush(renderer_);
  SDL_SetTextureBlendMode(c.texture, own);
}

// The cross in three fills, the four corners from the texture (a mask's copy is blended).
void TreePainter::issueAroundCore(const DrawCommand& c) {
  const SDL_Rect at = onWholePixels(c.to);
  const SDL_Rect& b = c.core;
  const int right = b.x + b.w, bottom = b.y + b.h;
  SDL_SetRenderDrawBlendMode(renderer_,
                             c.coreColour.a < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, c.coreColour.r, c.coreColour.g, c.coreColour.b, c.coreColour.a);
  const SDL_Rect fills[] = {{at.x, at.y + b.y, at.w, b.h},
                            {at.x + b.x, at.y, b.w, b.y},
                            {at.x + b.x, at.y + bottom, b.w, at.h - bottom}};
  for (const SDL_Rect& f : fills)
    if (!isEmpty(f)) SDL_RenderFillRect(renderer_, &f);
  const SDL_Rect corners[] = {{0, 0, b.x, b.y},
                              {right, 0, at.w - right, b.y},
                              {0, bottom, b.x, at.h - bottom},
                              {right, bottom, at.w - right, at.h - bottom}};
  for (const SDL_Rect& from : corners) {
    if (isEmpty(from)) continue;
    SDL_Rect to{at.x + from.x, at.y + from.y, from.w, from.h};
    SDL_RenderCopy(renderer_, c.texture, &from, &to);
  }
}

void TreePainter::applyClip(const SDL_Rect& r) {
  if (r.x != appliedClip_.x || r.y != appliedClip_.y || r.w != appliedClip_.w ||
      r.h != appliedClip_.h) {
    appliedClip_ = r;
    SDL_RenderSetClipRect(renderer_, &r);
  }
}

}  // namespace rt::sdl
