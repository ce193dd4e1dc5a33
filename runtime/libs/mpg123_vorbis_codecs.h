// The desktop's decoders: Ogg Vorbis samples with libvorbisfile, MP3 streams with libmpg123's
// feed API; rates changed with libsamplerate.
#pragma once

#include "runtime/audio/audio_codecs.h"

namespace rt::libs {

class Mpg123VorbisCodecs final : public AudioCodecs {
 public:
  Mpg123VorbisCodecs();
  std::optional<DecodedSound> decodeFile(const std::string& path) const override;
  std::unique_ptr<StreamDecoder> newStreamDecoder() const override;
  std::unique_ptr<RateConverter> newRateConverter(int channels, int fromRate,
                                                  int toRate) const override;
};

}  // namespace rt::libs
