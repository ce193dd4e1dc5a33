// runtime/sdl/soft_masks: the renderer's masks and shrunk pictures made on the CPU.
#include "runtime/sdl/soft_masks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(SoftPictures, MaskCoversTheRoundedRectangleOnly) {
  rt::sdl::MaskSpec spec;
  spec.width = 40;
  spec.height = 20;
  spec.radius = 10;
  rt::PicturePtr mask = rt::sdl::roundedRectMask(spec);
  EXPECT_EQ(mask->pixels[10 * 40 + 20], 0xFFFFFFFFu);
  EXPECT_EQ(mask->pixels[0] >> 24, 0u);
  std::uint32_t edge = mask->pixels[10 * 40 + 0] >> 24;  // half a pixel inside the left edge
  EXPECT_GT(edge, 64u);
  EXPECT_LT(edge, 255u);
}

// Every pixel's alpha is the coverage of its middle's signed distance to the rounded
// rectangle, as the plain per-pixel definition gives it: the sides, the corners, the inside far
// from any edge, soft halo edges and the shapes' limits alike.
TEST(SoftPictures, EveryMaskPixelIsTheCoverageOfItsDistanceToTheShape) {
  auto expected = [](const rt::sdl::MaskSpec& s, int x, int y) {
    double hx = s.width / 2.0 - s.inset, hy = s.height / 2.0 - s.inset;
    double r = std::clamp(s.radius, 0.0, std::max(0.0, std::min(hx, hy)));
    double qx = std::abs(x + 0.5 - s.width / 2.0) - (hx - r);
    double qy = std::abs(y + 0.5 - s.height / 2.0) - (hy - r);
    double d =
        std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
    double coverage = (0.5 - d / std::max(s.feather, 1e-6)) * s.gain;
    auto a = static_cast<std::uint32_t>(std::lround(std::clamp(coverage, 0.0, 1.0) * 255));
    return (a << 24) | 0xFFFFFFu;
  };
  struct Case {
    const char* what;
    rt::sdl::MaskSpec spec;  // width, height, radius, inset, feather, gain
  };
  const std::vector<Case> cases = {
      {"a panel with round corners", {120, 80, 16, 0, 1, 1}},
      {"a circle", {33, 33, 16.5, 0, 1, 1}},
      {"square corners", {40, 25, 0, 0, 1, 1}},
      {"a radius beyond half the side", {50, 20, 40, 0, 1, 1}},
      {"inset, soft and strong, as a halo", {90, 60, 12, 9.5, 6, 2.5}},
      {"a wide soft edge deep inside", {64, 64, 3, 2, 40, 1}},
      {"no gain", {30, 30, 5, 0, 1, 0}},
      {"a negative gain", {30, 20, 5, 0, 2, -1}},
      {"one pixel high", {17, 1, 4, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    rt::PicturePtr mask = rt::sdl::roundedRectMask(c.spec);
    ASSERT_EQ(mask->width, c.spec.width) << c.what;
    ASSERT_EQ(mask->height, c.spec.height) << c.what;
    int wrong = 0;
    for (int y = 0; y < c.spec.height; ++y)
      for (int x = 0; x < c.spec.width; ++x)
        if (mask->pixels[std::size_t(y) * c.spec.width + x] != expected(c.spec, x, y) &&
            ++wrong == 1)
          ADD_FAILURE() << c.what << ": first wrong pixel at " << x << "," << y;
  }
}

// Each shrunk pixel is the mean of the source pixels it stands for; a transparent pixel adds
// no colour of its own (it does not darken its neighbour), only transparency.
TEST(SoftPictures, AShrunkPictureAveragesThePixelsEachStandsFor) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> source;  // 4 x 2
    std::uint32_t left, right;          // the 2 x 1 result
  };
  const std::vector<Case> cases = {
      {"opaque colours mix",
       {0xFFFF0000, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF, 0xFF000000,
        0xFF000000},
       0xFF800080,
       0xFF808080},
      {"transparency weighs by alpha",
       {0x00000000, 0xFFFF0000, 0x00000000, 0x00000000, 0x00000000, 0xFFFF0000, 0x00000000,
        0x00000000},
       0x80FF0000,
       0x00000000},
  };
  for (const Case& c : cases) {
    rt::Picture source;
    source.width = 4;
    source.height = 2;
    source.pixels = c.source;
    rt::PicturePtr shrunk = rt::sdl::shrunkPicture(source, 2, 1);
    ASSERT_EQ(shrunk->width, 2) << c.what;
    ASSERT_EQ(shrunk->height, 1) << c.what;
    EXPECT_EQ(shrunk->pixels[0], c.left) << c.what;
    EXPECT_EQ(shrunk->pixels[1], c.right) << c.what;
  }
}

TEST(SoftPictures, APictureIsNeverShrunkBeyondItsOwnSizeNorToNothing) {
  rt::Picture source;
  source.width = 3;
  source.height = 2;
  source.pixels.assign(6, 0xFF123456);
  rt::PicturePtr same = rt::sdl::shrunkPicture(source, 10, 10);
  EXPECT_EQ(same->width, 3);
  EXPECT_EQ(same->height, 2);
  EXPECT_EQ(same->pixels, source.pixels);
  rt::PicturePtr least = rt::sdl::shrunkPicture(source, 0, -4);
  EXPECT_EQ(least->width, 1);
  EXPECT_EQ(least->height, 1);
  EXPECT_EQ(least->pixels[0], 0xFF123456u);
}

}  // namespace
