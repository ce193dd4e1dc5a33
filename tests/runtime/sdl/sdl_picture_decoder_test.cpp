// runtime/sdl/sdl_picture_decoder: the desktop's picture decoder.
// Straight ARGB from each format, and a refusal for what is no picture and for a picture larger
// than the app takes, before decoding it.
#include "runtime/sdl/sdl_picture_decoder.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include "runtime/picture/picture_size.h"

namespace {

// A small real picture of the fuzz target's seed corpus (made by ImageMagick).
std::string corpusPicture(const std::string& name) {
  std::ifstream in(std::string(TONVIKA_TEST_FIXTURES) + "/../../fuzz/corpus/picture/" + name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A real PNG of w x h pixels, encoded by SDL_image.
std::string encodedPng(int w, int h) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(surface, nullptr, 0xFF336699);
  std::string bytes(static_cast<std::size_t>(w) * h * 4 + 4096, '\0');
  SDL_RWops* rw = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
  IMG_SavePNG_RW(surface, rw, 0);
  bytes.resize(static_cast<std::size_t>(SDL_RWtell(rw)));
  SDL_RWclose(rw);
  SDL_FreeSurface(surface);
  return bytes;
}

TEST(PictureDecoder, DecodesAPictureAtTheLimit) {
  rt::sdl::SdlPictureDecoder decoder;
  rt::PicturePtr picture = decoder.decode(encodedPng(rt::kMaxPictureSide, 3));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, rt::kMaxPictureSide);
  EXPECT_EQ(picture->height, 3);
  EXPECT_EQ(picture->pixels.at(5), 0xFF336699u);
}

TEST(PictureDecoder, DecodesToStraightArgbAndRefusesNonPictures) {
  rt::sdl::SdlPictureDecoder decoder;
  rt::PicturePtr png = decoder.decode(corpusPicture("two_pixels.png"));
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->width, 2);
  EXPECT_EQ(png->height, 1);
  EXPECT_EQ(png->pixels[0], 0xFFFF0000u);
  EXPECT_EQ(png->pixels[1] & 0x00FFFFFFu, 0x0000FFu);  // not darkened by its alpha
  EXPECT_NEAR(double(png->pixels[1] >> 24), 128, 1);
  rt::PicturePtr jpg = decoder.decode(corpusPicture("green.jpg"));
  ASSERT_NE(jpg, nullptr);
  EXPECT_EQ(jpg->width, 2);
  EXPECT_EQ(jpg->pixels[3] >> 24, 0xFFu);
  EXPECT_EQ(decoder.decode("<html>Not Found</html>"), nullptr);
  EXPECT_EQ(decoder.decode(""), nullptr);
  EXPECT_EQ(decoder.decode(corpusPicture("two_pixels.png").substr(0, 40)), nullptr);
}

// Small real pictures of each format pass the header check.
TEST(PictureDecoder, DecodesEachFormat) {
  rt::sdl::SdlPictureDecoder decoder;
  for (const char* name : {"small.bmp", "small.webp", "two_pixels.png", "green.jpg"}) {
    std::string bytes = corpusPicture(name);
    ASSERT_FALSE(bytes.empty()) << name;
    rt::PicturePtr picture = decoder.decode(bytes);
    ASSERT_TRUE(picture) << name;
    EXPECT_GT(picture->width, 0) << name;
  }
}

// SDL_image's GIF loader frees a pointer it never allocated on some crafted files (found by
// the fuzz target); the app's pictures are PNG, JPEG and WebP.
TEST(PictureDecoder, RefusesGif) {
  std::string bytes = corpusPicture("small.gif");
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(rt::sdl::SdlPictureDecoder().decode(bytes));
}

TEST(PictureDecoder, RefusesARealPictureOverTheLimit) {
  rt::sdl::SdlPictureDecoder decoder;
  EXPECT_FALSE(decoder.decode(encodedPng(rt::kMaxPictureSide + 1, 3)));
  EXPECT_FALSE(decoder.decode(encodedPng(2, rt::kMaxPictureSide + 1)));
}

// 69 bytes whose header claims 30000 x 30000: refused from the header, nothing allocated.
TEST(PictureDecoder, RefusesAHeaderThatClaimsGigabytes) {
  std::string picture = encodedPng(1, 1);
  ASSERT_LT(picture.size(), 100u);
  for (int at : {16, 20}) {  // IHDR's width and height; the chunk's checksum is left wrong
    picture[at] = 0;
    picture[at + 1] = 0;
    picture[at + 2] = char(30000 >> 8);
    picture[at + 3] = char(30000 & 0xFF);
  }
  rt::sdl::SdlPictureDecoder decoder;
  EXPECT_FALSE(decoder.decode(picture));
}

}  // namespace
