// runtime/sdl/texture_cache: the part of a picture that the renderer fills instead of copying.
#include "runtime/sdl/texture_cache.h"

#include <gtest/gtest.h>

#include "runtime/sdl/soft_masks.h"

namespace {

// Checks which pictures have a colour core, a cross of full rows and columns in a single colour,
// and where its band lies. Plain pictures are built here pixel by pixel, while rounded ones come
// from the mask maker, so the expected bands follow from its radius.
rt::Picture filled(int width, int height, std::uint32_t argb) {
  rt::Picture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<std::size_t>(width) * height, argb);
  return p;
}

TEST(ColourCore, APictureOfOneColourIsAllCore) {
  rt::Picture picture = filled(6, 4, 0x80336699);
  std::optional<rt::sdl::ColourCore> core = rt::sdl::colourCore(picture);
  ASSERT_TRUE(core);
  EXPECT_TRUE(core->whole());
  EXPECT_EQ(core->argb, 0x80336699u);
}

// Every pixel of the cross's rows and columns is the core's colour; the corners are left out.
TEST(ColourCore, ARoundedRectangleIsCoreButForItsCorners) {
  rt::sdl::MaskSpec spec;
  spec.width = 40;
  spec.height = 20;
  spec.radius = 5;
  rt::PicturePtr mask = rt::sdl::roundedRectMask(spec);
  std::optional<rt::sdl::ColourCore> core = rt::sdl::colourCore(*mask);
  ASSERT_TRUE(core);
  EXPECT_FALSE(core->whole());
  EXPECT_EQ(core->argb, 0xFFFFFFFFu);
  // The radius of 5 is taken off both ends of each side: 40 - 2 * 5 = 30 columns and 20 - 2 * 5 =
  // 10 rows.
  EXPECT_EQ(core->band.x, 5);
  EXPECT_EQ(core->band.w, 30);
  EXPECT_EQ(core->band.y, 5);
  EXPECT_EQ(core->band.h, 10);
  for (int y = 0; y < mask->height; ++y)
    for (int x = 0; x < mask->width; ++x) {
      // Either range is enough: (0, 10) belongs through its row, (0, 0) through neither.
      bool inCross = (x >= core->band.x && x < core->band.x + core->band.w) ||
                     (y >= core->band.y && y < core->band.y + core->band.h);
      if (inCross) {
        EXPECT_EQ(mask->pixels[std::size_t(y) * 40 + x], core->argb) << x << "," << y;
      }
    }
}

TEST(ColourCore, PicturesOfManyColoursOrMostlyCornersHaveNone) {
  rt::Picture gradient = filled(8, 8, 0);
  for (int i = 0; i < 64; ++i) gradient.pixels[i] = 0xFF000000u | std::uint32_t(i * 4);
  EXPECT_FALSE(rt::sdl::colourCore(gradient));
  rt::sdl::MaskSpec circle;
  circle.width = circle.height = 30;
  // Half the side, so 30 - 2 * 15 = 0 columns lie clear of the corners.
  circle.radius = 15;
  EXPECT_FALSE(rt::sdl::colourCore(*rt::sdl::roundedRectMask(circle)));
  EXPECT_FALSE(rt::sdl::colourCore(rt::Picture{}));
}

}  // namespace
