// runtime/audio/audio_engine, mixer, sample_bank: piano samples on the virtual device.
// When they sound, how loud, together, and stop-all; their conversion to the device's rate.
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/audio/mixer.h"
#include "runtime/audio/sample_bank.h"
#include "runtime/headless/virtual_audio_device.h"
#include "runtime/libs/mpg123_vorbis_codecs.h"

#include "tests/support/audio_support.h"
#include "tests/support/tone.h"

namespace {

using audio_test::peak;
using audio_test::pianoSample;
using rt::headless::makeVirtualAudio;
using rt::headless::VirtualAudio;

// Piano samples are started on an engine whose virtual device moves on only when a test pulls
// buffers, so sound can be checked frame by frame. A typical test loads a key, plays it, pulls,
// and then compares the output with the list of voices from sounding(). Each Piano has its own
// engine, which lets two of them run the same calls and differ in one. The last two tests leave
// the engine out and check the rate conversion of the sample bank directly.
constexpr int kBuffer = 256;

struct Piano {
  VirtualAudio audio = makeVirtualAudio(48000, kBuffer);
  rt::SampleId load(const std::string& key) {
    return audio.engine->loadSample(key, pianoSample(key));
  }
  std::vector<float> pull(int buffers = 1) { return audio.device->pullBuffers(buffers); }
  // A multiset ignores the order of the voices but still counts a key that sounds twice.
  std::multiset<std::string> voices() const {
    std::multiset<std::string> names;
    for (const auto& v : audio.engine->sounding().voices) names.insert(v.sample);
    return names;
  }
};

TEST(Samples, StartedSampleSoundsInTheNextBuffer) {
  Piano piano;
  const rt::SampleId c3 = piano.load("C3");
  // Nothing has been started, so the buffer is exactly zero. It holds 512 values, two channels for
  // each of 256 frames.
  EXPECT_EQ(piano.pull(), std::vector<float>(2 * kBuffer, 0.0f));
  piano.audio.engine->playSample(c3);
  EXPECT_EQ(piano.voices(), std::multiset<std::string>{"C3"});
  const std::vector<float> next = piano.pull();
  EXPECT_EQ(audio_test::firstSounding(next), 0);  // from the first frame of that buffer
  EXPECT_GT(peak(next), 0.01f);
}

TEST(Samples, ATriadSoundsAsTheSumOfItsThreeKeys) {
  const std::vector<std::string> triad{"C3", "E3", "G3"};
  Piano together;
  std::vector<rt::SampleId> ids;
  for (const auto& key : triad) ids.push_back(together.load(key));
  // The low volume keeps the chord below the limiter, which would bend the mix away from a plain
  // sum and break the comparison with the single keys.
  for (const rt::SampleId id : ids) together.audio.engine->playSample(id, 0.3);
  EXPECT_EQ(together.voices(), std::multiset<std::string>(triad.begin(), triad.end()));
  const std::vector<float> mixed = together.pull(40);

  std::vector<float> sum(mixed.size(), 0.0f);
  for (const auto& key : triad) {
    Piano alone;
    alone.audio.engine->playSample(alone.load(key), 0.3);
    const std::vector<float> one = alone.pull(40);
    EXPECT_GT(peak(one), 0.02f) << key;
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += one[i];
  }
  ASSERT_LT(peak(sum), 0.7f);  // below the limiter's knee: the mix is the plain sum
  for (std::size_t i = 0; i < sum.size(); ++i)
    ASSERT_NEAR(mixed[i], sum[i], 1e-6f) << "sample " << i;
}

TEST(Samples, VolumeScalesTheSample) {
  Piano full;
  Piano softer;
  full.audio.engine->playSample(full.load("A3"), 1.0);
  softer.audio.engine->playSample(softer.load("A3"), 0.9);
  const std::vector<float> a = full.pull(20);
  const std::vector<float> b = softer.pull(20);
  ASSERT_LT(peak(a), 0.7f);
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(b[i], 0.9f * a[i], 1e-6f);
}

TEST(Samples, AKeyStartedAgainRingsOnBesideTheFirst) {
  Piano piano;
  const rt::SampleId c4 = piano.load("C4");
  piano.audio.engine->playSample(c4);
  // Ten buffers, about 53 ms, set the first voice apart from the second by its position.
  piano.pull(10);
  piano.audio.engine->playSample(c4);
  piano.pull();
  const auto voices = piano.audio.engine->sounding().voices;
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_NE(voices[0].positionMs, voices[1].positionMs);
}

TEST(Samples, ManyVoicesSoundAtOnceAndStayWithinRange) {
  Piano piano;
  std::vector<rt::SampleId> keys;
  for (const char* key : {"C1", "G1", "C2", "E2", "G2", "C3", "E3", "G3", "C4", "E4", "G4", "C5"}) {
    keys.push_back(piano.load(key));
  }
  // Twelve keys share 100 starts: the first four get nine voices each and the others eight. Every
  // start must add a voice, even on a key already sounding.
  for (int i = 0; i < 100; ++i) piano.audio.engine->playSample(keys[i % keys.size()]);
  piano.pull();
  EXPECT_EQ(piano.audio.engine->sounding().voices.size(), 100u);
  EXPECT_LE(peak(piano.pull(100)), rt::Mixer::kCeiling);
}

TEST(Samples, AVoiceEndsWithItsSample) {
  Piano piano;
  piano.audio.engine->playSample(piano.load("E2"));
  // 375 buffers of 256 frames are 96000 frames, exactly 2 s. The same pull again reaches 4 s, past
  // the end of the sample.
  piano.pull(48000 * 2 / kBuffer);
  ASSERT_EQ(piano.voices().size(), 1u);
  EXPECT_NEAR(piano.audio.engine->sounding().voices[0].positionMs, 2000, 10);
  piano.pull(48000 * 2 / kBuffer);  // the samples are 3 s long
  EXPECT_TRUE(piano.voices().empty());
  EXPECT_EQ(peak(piano.pull()), 0.0f);
}

TEST(Samples, StopAllFadesEveryVoiceWithinTheRamp) {
  Piano stopped;
  Piano reference;
  for (Piano* p : {&stopped, &reference}) {
    for (const char* key : {"C3", "E3", "G3"}) p->audio.engine->playSample(p->load(key), 0.3);
    p->pull(8);
  }
  stopped.audio.engine->stopAll();
  EXPECT_TRUE(stopped.voices().empty());  // no longer listed, even while fading
  const std::vector<float> fade = stopped.pull();
  const std::vector<float> goingOn = reference.pull();
  const int ramp = static_cast<int>(rt::Mixer::kRampMs * 48);
  ASSERT_LT(ramp, kBuffer);
  ASSERT_GT(peak(goingOn), 0.05f);
  for (int i = 0; i < ramp; ++i) {  // a straight fade of the sound that would have been
    // The first frame is already lowered and the last one of the ramp is silent: a ramp of 4
    // frames would give 0.75, 0.5, 0.25 and 0. Only the left channel, at 2 * i, is compared.
    const float gain = 1.0f - static_cast<float>(i + 1) / ramp;
    ASSERT_NEAR(fade[2 * i], goingOn[2 * i] * gain, 1e-4f) << "frame " << i;
  }
  EXPECT_EQ(peak(fade, ramp), 0.0f);
  EXPECT_EQ(peak(stopped.pull(4)), 0.0f);
}

TEST(Samples, StopAllBeforeTheNextBufferLeavesNothingAudible) {
  Piano piano;
  piano.audio.engine->playSample(piano.load("C3"));
  piano.audio.engine->stopAll();
  // The voice had not reached a buffer yet, so there is no sound to fade and the output must be
  // exactly zero.
  EXPECT_EQ(peak(piano.pull()), 0.0f);
  EXPECT_TRUE(piano.voices().empty());
}

TEST(Samples, AKeyPressedRightAfterAStopAllSounds) {
  Piano piano;
  const rt::SampleId c3 = piano.load("C3");
  const rt::SampleId g3 = piano.load("G3");
  piano.audio.engine->playSample(c3);
  piano.pull(4);
  piano.audio.engine->stopAll();  // a release, then a press before the next buffer
  // The order of the two calls must survive until the next buffer: the stop takes only the voices
  // started before it, and G3 plays on.
  piano.audio.engine->playSample(g3);
  EXPECT_EQ(piano.voices(), std::multiset<std::string>{"G3"});
  piano.pull(4);
  EXPECT_EQ(piano.voices(), std::multiset<std::string>{"G3"});
  EXPECT_GT(peak(piano.pull()), 0.01f);
}

TEST(Samples, MissingFileAndUnknownIdStaySilent) {
  Piano piano;
  const rt::SampleId missing =
      piano.audio.engine->loadSample("X9", audio_test::fixture("no_such.ogg"));
  piano.audio.engine->playSample(missing);
  piano.audio.engine->playSample(12345);
  piano.audio.engine->playSample(-1);
  EXPECT_TRUE(piano.voices().empty());
  EXPECT_EQ(peak(piano.pull()), 0.0f);
  // A file that cannot be loaded still counts as finished, or a wait for samplesReady() would not
  // end.
  EXPECT_TRUE(piano.audio.engine->samplesReady());
}

TEST(Samples, AllSixtyKeysDecodeOnTheWorker) {
  Piano piano;
  const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  std::vector<rt::SampleId> ids;
  for (int octave = 1; octave <= 5; ++octave) {
    for (const char* n : names) {
      // The sharp goes after the octave, so "C#" in octave 3 becomes "C3S". For a plain letter
      // n[1] is the string's closing zero, so reading it is allowed.
      std::string key = std::string(1, n[0]) + std::to_string(octave) + (n[1] == '#' ? "S" : "");
      ids.push_back(piano.load(key));
    }
  }
  // The worker decodes them all; a bounded wait, generous for a loaded machine.
  for (int i = 0; i < 6000 && !piano.audio.engine->samplesReady(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(piano.audio.engine->samplesReady());
  for (const rt::SampleId id : ids) piano.audio.engine->playSample(id, 0.1);
  piano.pull();
  EXPECT_EQ(piano.audio.engine->sounding().voices.size(), 60u);
}

}  // namespace

// A device at another rate than the samples' 48 kHz: the bank converts each sample once, when
// it loads, to a length of the same duration and the same pitch, which then plays frame by frame.
TEST(SampleBank, ConvertsASampleToTheDevicesRateKeepingItsLengthAndPitch) {
  const rt::libs::Mpg123VorbisCodecs codecs;
  const auto source = codecs.decodeFile(pianoSample("A3"));
  ASSERT_TRUE(source);
  for (const int rate : {44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    rt::SampleBank bank(codecs, rate);
    const rt::SamplePcm* pcm = bank.get(bank.add("A3", pianoSample("A3")));
    ASSERT_TRUE(pcm);
    const double sourceFrames = static_cast<double>(source->samples.size());
    // The count of samples stands for frames, which holds for a mono source. Three seconds at 48
    // kHz, 144000 frames, become 132300 at 44.1 kHz and 288000 at 96 kHz.
    EXPECT_NEAR(static_cast<double>(pcm->frames.size()), sourceFrames * rate / source->rate, 2);
    std::vector<float> note;  // a stretch after the attack
    for (std::size_t i = rate / 10; i < static_cast<std::size_t>(rate / 10 + rate / 2); ++i)
      note.push_back(pcm->frames[i] * rt::SamplePcm::kScale);
    // The key named A3 sounds at 440 Hz, as these names put middle C in octave 3.
    const double atPitch = audio_test::amplitudeAt(note, 440, rate);
    EXPECT_GT(atPitch, 0.05);
    // The neighbours a semitone away, about 466 and 415 Hz, must be 30 times weaker. Frames left
    // at 48 kHz but played at 44.1 kHz would sound at about 404 Hz and fail the checks.
    EXPECT_GT(atPitch, 30 * audio_test::amplitudeAt(note, 440 * std::pow(2, 1 / 12.0), rate));
    EXPECT_GT(atPitch, 30 * audio_test::amplitudeAt(note, 440 * std::pow(2, -1 / 12.0), rate));
  }
}

TEST(SampleBank, ATonesFrequencyAndLevelAreKeptAndNoImageIsMade) {
  const rt::libs::Mpg123VorbisCodecs codecs;
  rt::DecodedSound tone;
  tone.rate = 44100;
  tone.channels = 1;
  for (const std::int16_t v : audio_test::tonePcm(10000, tone.rate, tone.rate))
    tone.samples.push_back(v / 32768.0f);
  const std::vector<float> out = rt::monoAtRate(tone, 48000, codecs);
  EXPECT_NEAR(static_cast<double>(out.size()), 48000, 2);
  // Drops 0.1 s at each end, where the signal starts and stops abruptly, so that the levels are
  // measured on the steady tone alone. The limit of 1e-4 for the image is 74 dB below the tone's
  // 0.5.
  const std::vector<float> middle(out.begin() + 4800, out.end() - 4800);
  EXPECT_NEAR(audio_test::amplitudeAt(middle, 10000, 48000), 0.5, 0.005);
  // linear interpolation leaves an image of the tone at 44.1 - 10 kHz, heard at 48 - 34.1 kHz,
  // about -23 dB
  EXPECT_LT(audio_test::amplitudeAt(middle, 48000 - (44100 - 10000), 48000), 1e-4);
}
