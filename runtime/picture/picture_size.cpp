/*
 * Finds a picture's claimed dimensions from its raw bytes without decoding pixels. The leading
 * signature picks one format's parser, which checks that the fields it needs are present and reads
 * them through a small bounds-aware view. The dimensions then pass through a common step that
 * rejects zero and caps huge values; comparing them with the app's own limit is left to the
 * caller.
 */
#include "runtime/picture/picture_size.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace rt {
namespace {

// Reads little- and big-endian numbers at an offset; every read is checked against the end.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
  bool has(std::size_t at, std::size_t count) const {
    // Subtracts instead of adding at + count, which could wrap around for a huge count and pass.
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  bool startsWith(std::size_t at, std::string_view text) const {
    return has(at, text.size()) && bytes_.substr(at, text.size()) == text;
  }
  // Checks nothing itself, nor do the readers built on it: call has() for the whole range first.
  // The cast keeps bytes from 0x80 up from turning negative.
  std::uint32_t byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
  std::uint32_t le16(std::size_t at) const { return byte(at) | byte(at + 1) << 8; }
  std::uint32_t le24(std::size_t at) const { return le16(at) | byte(at + 2) << 16; }
  std::uint32_t le32(std::size_t at) const { return le16(at) | le16(at + 2) << 16; }
  std::uint32_t be16(std::size_t at) const { return byte(at) << 8 | byte(at + 1); }
  std::uint32_t be32(std::size_t at) const { return be16(at) << 16 | be16(at + 2); }

 private:
  std::string_view bytes_;
};

std::optional<PictureSize> sizeOf(std::uint64_t width, std::uint64_t height) {
  // A claimed width of 4294967295 becomes 1073741824: still far above kMaxPictureSide, but not
  // negative as an int.
  constexpr std::uint64_t kLargest = 1u << 30;  // beyond any format's field, kept in an int
  if (width == 0 || height == 0) return std::nullopt;
  return PictureSize{static_cast<int>(std::min(width, kLargest)),
                     static_cast<int>(std::min(height, kLargest))};
}

// Every chunk must lie inside the bytes: libpng reads a chunk that claims gigabytes to its
// claimed end, checksumming nothing for seconds on end.
bool pngChunksFit(const Bytes& b) {
  // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte checksum, so a 13-byte IHDR at 8 puts the next chunk at 8 + 12 + 13 = 33. Running out
  // of bytes before IEND fails.
  std::size_t at = 8;
  while (b.has(at, 8)) {
    std::uint64_t length = b.be32(at);
    if (length > 0x7FFFFFFF || !b.has(at + 8, length + 4)) return false;
    if (b.startsWith(at + 4, "IEND")) return true;
    at += 12 + length;
  }
  return false;
}

std::optional<PictureSize> pngSize(const Bytes& b) {
  if (!b.has(0, 24) || !b.startsWith(12, "IHDR") || !pngChunksFit(b)) return std::nullopt;
  return sizeOf(b.be32(16), b.be32(20));
}

// Start-of-frame markers; the three left out of the range are the Huffman tables, a reserved code
// and the arithmetic coding conditioning.
bool isJpegFrameMarker(std::uint32_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Walks the segments up to the first frame header; the scan data that follows is never read.
std::optional<PictureSize> jpegSize(const Bytes& b) {
  std::size_t at = 2;
  while (b.has(at, 2)) {
    if (b.byte(at) != 0xFF) return std::nullopt;
    std::uint32_t marker = b.byte(at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    at += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA || !b.has(at, 2)) return std::nullopt;
    std::uint32_t length = b.be16(at);
    if (length < 2) return std::nullopt;
    if (isJpegFrameMarker(marker)) {
      if (!b.has(at, 7)) return std::nullopt;
      // From the length field on: two bytes of length, one of sample precision, then height before
      // width.
      return sizeOf(b.be16(at + 5), b.be16(at + 3));
    }
    // The length counts its own two bytes but not the marker, so this lands on the next marker.
    at += length;
  }
  return std::nullopt;
}

std::optional<PictureSize> webpSize(const Bytes& b) {
  if (b.startsWith(12, "VP8 ") && b.has(20, 10)) {
    // A lossy key frame has a 3-byte tag and then this start code. The upper two bits of each size
    // field are a scaling hint and are masked off.
    if (b.byte(23) != 0x9D || b.byte(24) != 0x01 || b.byte(25) != 0x2A) return std::nullopt;
    return sizeOf(b.le16(26) & 0x3FFF, b.le16(28) & 0x3FFF);
  }
  if (b.startsWith(12, "VP8L") && b.has(20, 5)) {
    if (b.byte(20) != 0x2F) return std::nullopt;
    std::uint32_t bits = b.le32(21);
    // Both sides are stored less one in 14 bits, width lowest: a stored 99 means 100 pixels. VP8X
    // below does the same with 24 bits.
    return sizeOf((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (b.startsWith(12, "VP8X") && b.has(24, 6)) return sizeOf(b.le24(24) + 1, b.le24(27) + 1);
  return std::nullopt;
}

std::optional<PictureSize> bmpSize(const Bytes& b) {
  if (!b.has(14, 4)) return std::nullopt;
  std::uint32_t header = b.le32(14);
  // The header's own length tells the layouts apart: 12 has 16-bit sides, 40 and up has signed
  // 32-bit ones.
  if (header == 12 && b.has(18, 4)) return sizeOf(b.le16(18), b.le16(20));
  if (header < 40 || !b.has(18, 8)) return std::nullopt;
  auto width = static_cast<std::int32_t>(b.le32(18));
  auto height = static_cast<std::int32_t>(b.le32(22));  // negative: rows stored top-down
  // INT32_MIN has no positive counterpart in 32 bits, so it must be turned away before std::abs.
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  return sizeOf(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(std::abs(height)));
}

}  // namespace

std::optional<PictureHeader> readPictureHeader(std::string_view bytes) {
  Bytes b(bytes);
  auto header = [](PictureFormat format,
                   std::optional<PictureSize> size) -> std::optional<PictureHeader> {
    if (!size) return std::nullopt;
    return PictureHeader{format, *size};
  };
  if (b.startsWith(0, "\x89PNG\r\n\x1A\n")) return header(PictureFormat::Png, pngSize(b));
  if (b.startsWith(0, "\xFF\xD8")) return header(PictureFormat::Jpeg, jpegSize(b));
  if (b.startsWith(0, "RIFF") && b.startsWith(8, "WEBP"))
    return header(PictureFormat::Webp, webpSize(b));
  if (b.startsWith(0, "BM")) return header(PictureFormat::Bmp, bmpSize(b));
  return std::nullopt;
}

}  // namespace rt
