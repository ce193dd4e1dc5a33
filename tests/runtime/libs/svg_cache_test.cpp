// runtime/libs/svg_cache: SVG artwork rasterised by librsvg and cairo, and cached.
// Straight-alpha pixels, missing files, and the cache that keeps what the frames show.
#include "runtime/libs/svg_cache.h"

#include <string>

#include <gtest/gtest.h>

namespace {

const std::string kArt = std::string(TONVIKA_TEST_FIXTURES) + "/runtime/svg";

TEST(SoftPictures, UnpremultipliesCairoPixels) {
  EXPECT_EQ(rt::libs::unpremultiply(0x80808080), 0x80FFFFFFu);  // half-covered white
  EXPECT_EQ(rt::libs::unpremultiply(0xFF123456), 0xFF123456u);
  EXPECT_EQ(rt::libs::unpremultiply(0x00000000), 0x00000000u);
  EXPECT_EQ(rt::libs::unpremultiply(0x40200000), 0x40800000u);
}

TEST(SoftPictures, MissingArtworkGivesNoPicture) {
  rt::libs::SvgCache cache(kArt);
  EXPECT_EQ(cache.picture("no_such_file.svg", 10, 10), nullptr);
  rt::PicturePtr circle = cache.picture("white_circle.svg", 80, 80);
  ASSERT_TRUE(circle);
  EXPECT_EQ(circle->width, 80);
  EXPECT_EQ(cache.picture("white_circle.svg", 80, 80), circle);  // cached
}

// Artwork asked for ahead is drawn by the cache's worker: the frame that shows it gets that
// raster, and it stays while it is prepared frame after frame.
TEST(SoftPictures, PreparedArtworkIsKeptForTheFrameThatShowsIt) {
  rt::libs::SvgCache cache(kArt, 2);
  cache.prepare("white_circle.svg", 64, 32);
  cache.prepare("no_such_file.svg", 10, 10);
  for (int frame = 0; frame < 5; ++frame) {
    cache.prepare("white_circle.svg", 64, 32);
    cache.endFrame();
  }
  EXPECT_EQ(cache.size(), 1u);  // the missing file, prepared once only, is dropped
  rt::PicturePtr circle = cache.picture("white_circle.svg", 64, 32);
  ASSERT_TRUE(circle);
  EXPECT_EQ(circle->width, 64);
  EXPECT_EQ(circle->height, 32);
  EXPECT_EQ(cache.picture("no_such_file.svg", 10, 10), nullptr);
  for (int frame = 0; frame < 4; ++frame) cache.endFrame();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(circle->width, 64);  // a picture still held stays valid
}

}  // namespace
