/*
 * Computes pictures pixel by pixel on the CPU: a rounded rectangle's coverage from each pixel's
 * distance to its edge, a glow from the blurred alpha of another picture, and a smaller copy of a
 * picture by averaging blocks of its pixels. Each function reads only its arguments and returns a
 * new picture, so no state passes between calls. The two specs can be ordered, which lets a caller
 * use them as keys of a sorted container.
 */
#include "runtime/sdl/soft_masks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

namespace rt::sdl {
namespace {

std::uint32_t whiteWithAlpha(double coverage) {
  auto a = static_cast<std::uint32_t>(std::lround(std::clamp(coverage, 0.0, 1.0) * 255));
  return (a << 24) | 0xFFFFFF;
}

// One box blur of radius r along rows (step 1) or columns (step = width) of `values`.
void boxBlur(std::vector<float>& values, int width, int height, int r, bool alongRows) {
  if (r <= 0) return;
  std::vector<float> line;
  int count = alongRows ? height : width;
  int length = alongRows ? width : height;
  std::size_t step = alongRows ? 1 : static_cast<std::size_t>(width);
  for (int i = 0; i < count; ++i) {
    std::size_t start =
        alongRows ? static_cast<std::size_t>(i) * width : static_cast<std::size_t>(i);
    // The sums are complete before the line is overwritten, so each output is built from unblurred
    // values, and it costs one subtraction whatever r is.
    line.assign(length + 1, 0.0f);  // prefix sums
    for (int k = 0; k < length; ++k) line[k + 1] = line[k] + values[start + k * step];
    for (int k = 0; k < length; ++k) {
      int lo = std::max(0, k - r), hi = std::min(length, k + r + 1);
      values[start + k * step] = (line[hi] - line[lo]) / static_cast<float>(2 * r + 1);
    }
  }
}

}  // namespace

bool MaskSpec::operator<(const MaskSpec& o) const {
  // A field left out here would make two different masks compare as equal, and a map would hand
  // out one for the other.
  return std::tie(width, height, radius, inset, feather, gain) <
         std::tie(o.width, o.height, o.radius, o.inset, o.feather, o.gain);
}

PicturePtr roundedRectMask(const MaskSpec& s) {
  auto picture = std::make_shared<Picture>();
  const int width = std::max(0, s.width), height = std::max(0, s.height);
  picture->width = width;
  picture->height = height;
  picture->pixels.resize(static_cast<std::size_t>(width) * height);
  const double hx = s.width / 2.0 - s.inset, hy = s.height / 2.0 - s.inset;
  // A radius beyond the shorter half side is cut down to it, which gives a circle or a pill; an
  // inset that leaves no rectangle gives radius 0.
  const double r = std::clamp(s.radius, 0.0, std::max(0.0, std::min(hx, hy)));
  // Keeps the division in alphaAt defined for a feather of 0, which then gives a hard edge.
  const double feather = std::max(s.feather, 1e-6);
  auto alphaAt = [&](double distance) {
    // Distance is negative inside the shape. With gain 1 the alpha is half on the edge itself,
    // full half a feather inside it and zero half a feather outside.
    return whiteWithAlpha((0.5 - distance / feather) * s.gain);
  };
  // How far each column (row) lies beyond the straight part of the sides (negative: within it).
  // Outside the corners a pixel's distance to the edge is its column's or its row's, whichever
  // is larger, so its alpha is the column's or the row's (the smaller one; the larger for a
  // negative gain). Only the corners need a distance of their own: a large panel's mask is cheap.
  std::vector<double> beyondX(static_cast<std::size_t>(width)),
      beyondY(static_cast<std::size_t>(height));
  std::vector<std::uint32_t> columnAlpha(beyondX.size()), rowAlpha(beyondY.size());
  for (int x = 0; x < width; ++x) {
    // For width 10, radius 3 and inset 0 the straight part reaches 2 pixels from the centre, so
    // column 0 (centre at 0.5) lies 2.5 beyond it. Less the radius that is -0.5, just inside the
    // side and fully covered.
    beyondX[x] = std::abs(x + 0.5 - s.width / 2.0) - (hx - r);
    columnAlpha[x] = alphaAt(beyondX[x] - r);
  }
  for (int y = 0; y < height; ++y) {
    beyondY[y] = std::abs(y + 0.5 - s.height / 2.0) - (hy - r);
    rowAlpha[y] = alphaAt(beyondY[y] - r);
  }
  const bool fadesOut = s.gain >= 0;
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = picture->pixels.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // Only here does the corner's arc decide. In a 10 x 10 picture with radius 3, pixel (0, 0)
      // is hypot(2.5, 2.5) - 3 = 0.54 outside the arc and gets alpha 0, though its row and its
      // column alone would give 255. Elsewhere the packed pixels can be compared whole, since they
      // differ in alpha only.
      if (beyondX[x] > 0 && beyondY[y] > 0)
        row[x] = alphaAt(std::hypot(beyondX[x], beyondY[y]) - r);
      else
        row[x] = fadesOut ? std::min(columnAlpha[x], rowAlpha[y])
                          : std::max(columnAlpha[x], rowAlpha[y]);
    }
  }
  return picture;
}

// One pass spreads the alpha by half the blur size, so this leaves room to spare: blurs of 6 and 4
// in 2 passes spread at most 6 pixels, and the margin is 14.
int GlowSpec::margin() const { return (std::max(blurX, blurY) + 1) * std::max(1, passes); }

bool GlowSpec::operator<(const GlowSpec& o) const {
  return std::tie(color, alpha, blurX, blurY, strength, passes) <
         std::tie(o.color, o.alpha, o.blurX, o.blurY, o.strength, o.passes);
}

PicturePtr glowHalo(const Picture& source, const GlowSpec& spec) {
  int m = spec.margin();
  int w = source.width + 2 * m, h = source.height + 2 * m;
  std::vector<float> alpha(static_cast<std::size_t>(w) * h, 0.0f);
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x)
      alpha[static_cast<std::size_t>(y + m) * w + x + m] =
          static_cast<float>(source.pixels[static_cast<std::size_t>(y) * source.width + x] >> 24) /
          255.0f;
  for (int pass = 0; pass < std::max(1, spec.passes); ++pass) {
    // The halved size is a radius: blur 2 averages 3 pixels, while blur 0 or 1 leaves that
    // direction as it is.
    boxBlur(alpha, w, h, spec.blurX / 2, true);
    boxBlur(alpha, w, h, spec.blurY / 2, false);
  }
  auto halo = std::make_shared<Picture>();
  halo->width = w;
  halo->height = h;
  halo->pixels.resize(alpha.size());
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    // Strength is clamped before alpha is applied, so a strong glow saturates at spec.alpha and
    // not at full opacity: 0.6 at strength 2 and alpha 0.5 gives 0.5.
    double a = std::clamp(alpha[i] * spec.strength, 0.0, 1.0) * spec.alpha;
    halo->pixels[i] =
        (static_cast<std::uint32_t>(std::lround(a * 255)) << 24) | (spec.color & 0xFFFFFF);
  }
  return halo;
}

PicturePtr shrunkPicture(const Picture& source, int width, int height) {
  auto shrunk = std::make_shared<Picture>();
  shrunk->width = std::clamp(width, 1, std::max(1, source.width));
  shrunk->height = std::clamp(height, 1, std::max(1, source.height));
  shrunk->pixels.resize(static_cast<std::size_t>(shrunk->width) * shrunk->height);
  // An empty source has no pixels to average; the result keeps its zeroed pixels, at least one
  // each way.
  if (source.width <= 0 || source.height <= 0) return shrunk;
  // Neighbouring spans meet without gap or overlap: 10 source pixels shrunk to 4 give 0-2, 2-5,
  // 5-7 and 7-10, the end not included.
  auto span = [](int i, int from, int to) {
    int first = static_cast<int>(static_cast<long long>(i) * from / to);
    int last = static_cast<int>(static_cast<long long>(i + 1) * from / to);
    return std::make_pair(first, std::max(first + 1, last));
  };
  for (int y = 0; y < shrunk->height; ++y) {
    auto [y0, y1] = span(y, source.height, shrunk->height);
    for (int x = 0; x < shrunk->width; ++x) {
      auto [x0, x1] = span(x, source.width, shrunk->width);
      std::uint64_t a = 0, r = 0, g = 0, b = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          std::uint32_t p = source.pixels[static_cast<std::size_t>(sy) * source.width + sx];
          std::uint32_t pa = p >> 24;
          a += pa;
          r += ((p >> 16) & 0xFF) * pa;
          g += ((p >> 8) & 0xFF) * pa;
          b += (p & 0xFF) * pa;
        }
      const std::uint64_t count = std::uint64_t(x1 - x0) * (y1 - y0);
      std::uint32_t pixel = 0;
      // Colour is divided by the summed alpha and alpha by the pixel count, so transparent pixels
      // thin the result without tinting it: an opaque red pixel and a clear one give 0x80FF0000. A
      // block with no alpha at all stays 0, which also avoids dividing by zero.
      if (a > 0) {
        auto mean = [a](std::uint64_t sum) { return std::uint32_t((sum + a / 2) / a); };
        pixel =
            std::uint32_t((a + count / 2) / count) << 24 | mean(r) << 16 | mean(g) << 8 | mean(b);
      }
      shrunk->pixels[static_cast<std::size_t>(y) * shrunk->width + x] = pixel;
    }
  }
  return shrunk;
}

}  // namespace rt::sdl
