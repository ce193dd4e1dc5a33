// The decoders and the rate converter the audio engine needs, behind interfaces so that the
// portable engine never sees a codec library. The libraries' are in
// runtime/libs/mpg123_vorbis_codecs.h.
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

// Decodes a stream's file again from a chosen frame on, for a channel that starts there. It
// asks for the file's bytes from inputOffset() on and may skip ahead to where its frame lies.
class StreamReader {
 public:
  virtual ~StreamReader() = default;
  // Where in the file the bytes of the next feed() must begin.
  virtual std::int64_t inputOffset() const = 0;
  // False once the data is found to be broken.
  virtual bool feed(std::string_view bytes) = 0;
  // Appends up to maxFrames whole frames of PCM from what was fed, in the format of the
  // decoder that made the reader. Returns how many (0: it needs more bytes), or -1 once the
  // data is found to be broken.
  virtual std::int64_t read(std::int64_t maxFrames, std::vector<std::int16_t>& pcm) = 0;
};

// An MP3 decoder fed with the bytes of one file as they arrive.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  // Decodes what it can of the file so far and appends whole frames of interleaved 16-bit
  // PCM to `pcm`. Returns false once the data is found to be broken, or to cost ever more work
  // without giving sound (so that no input holds its caller for long); no call after that.
  virtual bool decode(std::string_view bytes, std::vector<std::int16_t>& pcm) = 0;
  // The format of the PCM; 0 until the first frames are decoded. It never changes after that
  // (a stream that changes format is broken).
  virtual int rate() const = 0;
  virtual int channels() const = 0;
  // The file has ended. False when it is broken: nothing could be decoded, it ends inside a
  // frame, or it is shorter than the length it announced.
  virtual bool finish() = 0;
  // A reader of the same file whose first frame is `frame` of this decoder's PCM. Only once
  // rate() is known. What this decoder has learnt of the file so far makes the reader find
  // its frame quickly.
  virtual std::unique_ptr<StreamReader> readerFrom(std::int64_t frame) const = 0;
};

// Changes the rate of interleaved float frames, band-limited. It keeps its filter's state
// between calls, so a sound converted in pieces of any size is the sound converted whole.
class RateConverter {
 public:
  struct Done {
    std::int64_t used = 0;  // input frames taken
    std::int64_t made = 0;  // output frames written
  };
  virtual ~RateConverter() = default;
  // Takes up to inFrames frames of `in` and writes up to maxOut frames into `out`. With `last`
  // no input comes after these frames: the converter gives out the rest of its filter, and a
  // call that makes nothing more means it is empty.
  virtual Done convert(const float* in, std::int64_t inFrames, float* out, std::int64_t maxOut,
                       bool last) = 0;
};

class AudioCodecs {
 public:
  virtual ~AudioCodecs() = default;
  // A whole Ogg Vorbis file; nothing when it cannot be read or decoded. Called on a worker
  // thread and on the event thread at the same time, so it keeps no state.
  virtual std::optional<DecodedSound> decodeFile(const std::string& path) const = 0;
  virtual std::unique_ptr<StreamDecoder> newStreamDecoder() const = 0;
  // A converter of `channels` channels from `fromRate` to `toRate` (which differ). Called on
  // the event thread and on a worker at the same time.
  virtual std::unique_ptr<RateConverter> newRateConverter(int channels, int fromRate,
                                                          int toRate) const = 0;
};

}  // namespace rt
