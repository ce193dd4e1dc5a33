// The size a picture's header claims, read before anything is decoded: a header of a few
// bytes can claim a picture of gigabytes.
#pragma once

#include <optional>
#include <string_view>

namespace rt {

struct PictureSize {
  int width = 0;
  int height = 0;
};

enum class PictureFormat { Png, Jpeg, Webp, Bmp };

struct PictureHeader {
  PictureFormat format = PictureFormat::Png;
  PictureSize size;
};

// No screen of the app shows a larger picture; larger claims are refused before decoding.
inline constexpr int kMaxPictureSide = 4096;

// The format and the size claimed by a PNG, JPEG, WebP or BMP header; nothing for other bytes
// (GIF among them: SDL_image's GIF loader corrupts its heap on some crafted files), a header
// cut short, or a PNG whose chunks do not fit in its bytes (cut short, or lying about a
// chunk's length). The format decides the decoder: bytes are never decoded as another format.
std::optional<PictureHeader> readPictureHeader(std::string_view bytes);

inline bool isAcceptablePictureSize(PictureSize size) {
  return size.width > 0 && size.height > 0 && size.width <= kMaxPictureSide &&
         size.height <= kMaxPictureSide;
}

}  // namespace rt
