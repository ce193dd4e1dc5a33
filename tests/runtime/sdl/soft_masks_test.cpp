// runtime/sdl/soft_masks: the renderer's masks made on the CPU.
// An anti-aliased rounded rectangle.
#include "runtime/sdl/soft_masks.h"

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

}  // namespace
