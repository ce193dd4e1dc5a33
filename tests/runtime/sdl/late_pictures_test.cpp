// runtime/sdl/late_pictures: pictures decoded and written through the pictures module, as
// SdlPictureDecoder and writePicturePng do them.
#include "runtime/sdl/late_pictures.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "runtime/sdl/sdl_picture_decoder.h"

namespace {

namespace fs = std::filesystem;

// Checks that pictures decoded and written through the late pictures module match what goes in.
// Decoding is compared with SdlPictureDecoder on the same bytes, and writing is checked by reading
// the PNG back. A file that cannot be opened gives an empty string here, so callers assert on it
// first.
std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path kCorpus = fs::path(TONVIKA_TEST_FIXTURES) / "../../fuzz/corpus/picture";

TEST(LatePictures, DecodeEachFormatAsTheDecoderDoes) {
  const rt::sdl::LatePictureDecoder late;
  const rt::sdl::SdlPictureDecoder direct;
  for (const char* name : {"two_pixels.png", "green.jpg", "small.webp", "small.bmp"}) {
    const std::string bytes = fileBytes(kCorpus / name);
    ASSERT_FALSE(bytes.empty()) << name;
    rt::PicturePtr picture = late.decode(bytes);
    rt::PicturePtr expected = direct.decode(bytes);
    ASSERT_TRUE(picture && expected) << name;
    EXPECT_EQ(picture->width, expected->width) << name;
    EXPECT_EQ(picture->pixels, expected->pixels) << name;
  }
  // Bytes in a format that is not accepted give a null picture.
  EXPECT_FALSE(late.decode("<svg xmlns='http://www.w3.org/2000/svg'/>"));
}

TEST(LatePictures, AWrittenPngDecodesToTheSamePixelsAndABadPathFails) {
  rt::Picture picture;
  picture.width = 3;
  picture.height = 2;
  // Six pixels for 3 x 2, with differing top bytes: blending or premultiplying on the way would
  // change a value such as 0x80FFFFFF.
  picture.pixels = {0xFF102030, 0x80FFFFFF, 0x00000000, 0xFF00FF00, 0xFFFF0000, 0x400000FF};
  // The process id keeps test processes running side by side off each other's file.
  const fs::path file =
      fs::temp_directory_path() / ("tonvika-late-png-" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(rt::sdl::writeLatePicturePng(picture, file.string()));
  rt::PicturePtr back = rt::sdl::LatePictureDecoder().decode(fileBytes(file));
  // Removed before the checks below, since a failing ASSERT returns at once.
  fs::remove(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->pixels, picture.pixels);
  EXPECT_FALSE(rt::sdl::writeLatePicturePng(picture, "/nonexistent-dir/x.png"));
}

}  // namespace
