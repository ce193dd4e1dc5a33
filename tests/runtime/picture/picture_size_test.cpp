// runtime/picture/picture_size: the size a picture's header claims, and the limit.
// The format and size are read from the header alone.
#include "runtime/picture/picture_size.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_names.h"

namespace rt {
namespace {

// The bytes go out highest first: 640 becomes 00 00 02 80. Each char() keeps the low eight bits of
// the shifted value, and the braces build the string from a list of chars, so zero bytes stay in
// it as data.
std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string le16(std::uint32_t v) { return {char(v), char(v >> 8)}; }
std::string le24(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16)}; }
// le16 drops all but the low 16 bits, so the low half can be passed unmasked and the high half
// follows after a shift.
std::string le32(std::uint32_t v) { return le16(v) + le16(v >> 16); }

// The length is given apart from the data so that a case can claim one its data does not have,
// such as 0xFFFFFF53 for nine bytes.
std::string chunk(const std::string& type, const std::string& data, std::uint32_t length) {
  return be32(length) + type + data + be32(0);  // the checksum is not looked at here
}
std::string pngWith(std::uint32_t w, std::uint32_t h, const std::string& middle) {
  // Strings with zero bytes in them need their length spelled out, or they would end at the first
  // zero. The 13 bytes of IHDR are two sizes of 4 and these 5.
  return std::string("\x89PNG\r\n\x1A\n", 8) +
         chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x06\0\0\0", 5), 13) + middle +
         chunk("IEND", "", 0);
}
std::string png(std::uint32_t w, std::uint32_t h) { return pngWith(w, h, chunk("IDAT", "xx", 2)); }
// The height is written before the width, each as two bytes with the high one first, so 320 x 200
// ends up as 00 C8 01 40. An application segment of 18 bytes stands before the frame, so the
// reader has to step over it to find the size.
std::string jpeg(std::uint32_t w, std::uint32_t h) {
  std::string app0 =
      std::string("\xFF\xE0", 2) + std::string("\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 16);
  std::string sof = std::string("\xFF\xC2\x00\x11\x08", 5) + char(h >> 8) + char(h) + char(w >> 8) +
                    char(w) + std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  return std::string("\xFF\xD8", 2) + app0 + sof;
}
std::string webpLossy(std::uint32_t w, std::uint32_t h) {
  // The lengths 100 and 80 are larger than what follows them, and the cases still expect a size:
  // these builders write only as much as the header needs.
  return "RIFF" + le32(100) + "WEBPVP8 " + le32(80) + std::string("\x10\x02\x00\x9D\x01\x2A", 6) +
         le16(w) + le16(h);
}
std::string webpLossless(std::uint32_t w, std::uint32_t h) {
  // Both sizes are stored less one, in 14 bits each with the width lowest. 16384 x 20 is packed as
  // 16383 | 19 << 14, and 16384 is the widest that fits.
  return "RIFF" + le32(100) + "WEBPVP8L" + le32(80) + "\x2F" + le32((w - 1) | (h - 1) << 14);
}
std::string webpExtended(std::uint32_t w, std::uint32_t h) {
  // Here too the sizes are stored less one, in 24 bits each, so 1 << 24 is written as FF FF FF.
  return "RIFF" + le32(100) + "WEBPVP8X" + le32(10) + le32(0) + le24(w - 1) + le24(h - 1);
}
// The sizes are signed: a negative height is a valid picture with its rows from the top down, and
// the cast keeps its bit pattern.
std::string bmp(std::int32_t w, std::int32_t h) {
  return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(static_cast<std::uint32_t>(w)) +
         le32(static_cast<std::uint32_t>(h)) + le16(1) + le16(32);
}

// An empty size means that the header must be refused, and then the format is not compared.
struct SizeCase {
  const char* what;
  std::string bytes;
  std::optional<PictureSize> size;
  PictureFormat format = PictureFormat::Png;
};

class ClaimedSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ClaimedSize, IsReadFromTheHeader) {
  std::optional<PictureHeader> read = readPictureHeader(GetParam().bytes);
  ASSERT_EQ(read.has_value(), GetParam().size.has_value());
  if (!read) return;
  EXPECT_EQ(read->format, GetParam().format);
  EXPECT_EQ(read->size.width, GetParam().size->width);
  EXPECT_EQ(read->size.height, GetParam().size->height);
}

// The cuts are counted in bytes. A PNG's width ends at 20, so the height is missing; at 45 the
// file stops inside the checksum of IDAT, which spans 43 to 47. The JPEG's 22 bytes end right
// after the frame's marker. PngHuge claims a width of 0x7FFFFFFF and is reported as 1 << 30, while
// its height comes through as it is.
INSTANTIATE_TEST_SUITE_P(
    Formats, ClaimedSize,
    ::testing::Values(
        SizeCase{"Png", png(30000, 30000), PictureSize{30000, 30000}},
        SizeCase{"PngHuge", png(0x7FFFFFFF, 65535), PictureSize{1 << 30, 65535}},
        SizeCase{"PngCut", png(640, 480).substr(0, 20), std::nullopt},
        SizeCase{"PngZero", png(0, 480), std::nullopt},
        SizeCase{"PngWithoutItsEnd", png(640, 480).substr(0, 45), std::nullopt},
        SizeCase{"PngChunkClaimingGigabytes", pngWith(2, 1, chunk("tEXt", "date:2026", 0xFFFFFF53)),
                 std::nullopt},
        SizeCase{"PngChunkLongerThanTheFile", pngWith(2, 1, chunk("tEXt", "date:2026", 200)),
                 std::nullopt},
        SizeCase{"Jpeg", jpeg(65535, 65535), PictureSize{65535, 65535}, PictureFormat::Jpeg},
        SizeCase{"JpegSmall", jpeg(320, 200), PictureSize{320, 200}, PictureFormat::Jpeg},
        SizeCase{"JpegCutBeforeTheFrame", jpeg(320, 200).substr(0, 22), std::nullopt},
        SizeCase{"WebpLossy", webpLossy(16383, 16383), PictureSize{16383, 16383},
                 PictureFormat::Webp},
        SizeCase{"WebpLossless", webpLossless(16384, 20), PictureSize{16384, 20},
                 PictureFormat::Webp},
        SizeCase{"WebpExtended", webpExtended(1 << 24, 30), PictureSize{1 << 24, 30},
                 PictureFormat::Webp},
        SizeCase{"Bmp", bmp(30000, 30000), PictureSize{30000, 30000}, PictureFormat::Bmp},
        SizeCase{"BmpTopDown", bmp(100, -50000), PictureSize{100, 50000}, PictureFormat::Bmp},
        SizeCase{"BmpNegativeWidth", bmp(-100, 50), std::nullopt},
        SizeCase{
            "Gif",
            std::string("GIF89a\x03\0\x02\0\0\0\0,\0\0\0\0\x03\0\x02\0\0\x02\x02\x44\x01\0;", 29),
            std::nullopt},
        SizeCase{"Text", "<html>no picture</html>", std::nullopt},
        SizeCase{"Empty", "", std::nullopt}),
    tonvika::testing::NamedByWhat());

// Each side is judged by itself, not the area: 4096 x 4096 passes and 4097 x 1 does not.
TEST(PictureSizeLimit, TakesUpTo4096OnEachSide) {
  EXPECT_TRUE(isAcceptablePictureSize({4096, 4096}));
  EXPECT_TRUE(isAcceptablePictureSize({1, 4096}));
  EXPECT_FALSE(isAcceptablePictureSize({4097, 1}));
  EXPECT_FALSE(isAcceptablePictureSize({1, 4097}));
  EXPECT_FALSE(isAcceptablePictureSize({30000, 30000}));
  EXPECT_FALSE(isAcceptablePictureSize({0, 10}));
}

}  // namespace
}  // namespace rt
