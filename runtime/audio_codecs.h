// The decoders the audio engine needs, behind interfaces so that the portable engine never
// sees a codec library. The desktop's are in runtime/sdl/audio_codecs_desktop.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

struct DecodedSound {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved, -1 .. 1
};

// An MP3 decoder fed with the bytes of one file as they arrive.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  // Decodes what it can of the file so far and appends whole frames of interleaved 16-bit
  // PCM to `pcm`. Returns false once the data is found to be broken; no call after that.
  virtual bool decode(std::string_view bytes, std::vector<std::int16_t>& pcm) = 0;
  // The format of the PCM; 0 until the first frames are decoded. It never changes after that
  // (a stream that changes format is broken).
  virtual int rate() const = 0;
  virtual int channels() const = 0;
  // The file has ended. False when it is broken: nothing could be decoded, it ends inside a
  // frame, or it is shorter than the length it announced.
  virtual bool finish() = 0;
};

class AudioCodecs {
 public:
  virtual ~AudioCodecs() = default;
  // A whole Ogg Vorbis file; nothing when it cannot be read or decoded. Called on a worker
  // thread and on the event thread at the same time, so it keeps no state.
  virtual std::optional<DecodedSound> decodeFile(const std::string& path) const = 0;
  virtual std::unique_ptr<StreamDecoder> newStreamDecoder() const = 0;
};

}  // namespace rt
