// runtime/sdl/soft_masks: the renderer's masks and shrunk pictures made on the CPU.
#include "runtime/sdl/soft_masks.h"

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
