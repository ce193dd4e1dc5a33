// Rate conversion through the real engine and device path: pure tones at 44.1 kHz as a piano
// sample (converted once, when the bank loads it) and as a practice audio's stream (converted
// in the pump, one pump every three buffers as the main loop turns), mixed by the engine's mixer
// into the 48 kHz buffers of the virtual device; linear interpolation (the mixer's old way) and
// libsamplerate side by side in one run. The high piano note B5 through a 44.1 kHz device.
// The sample bank's load of the 60 piano samples, converting and not.
//
// Counters: spur_dB, the largest spurious tone against the tone (spur_Hz: where it is);
// response_dB, the tone against its level at the source; worst_dB, the response farthest from
// 0 dB (at worst_Hz) of a sweep or of a note's partials; load_ms, the 60 samples' load until
// every one is ready.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/audio/audio_engine.h"
#include "runtime/headless/virtual_audio_device.h"

#include "bench/resampling_codecs.h"
#include "tonvika_settings.h"

namespace {

using bench_audio::Converter;

constexpr int kDeviceRate = 48000;
constexpr int kBuffer = 256;
constexpr std::size_t kFft = 32768;
constexpr std::size_t kSkip = kDeviceRate / 4;  // past the start's fade
constexpr double kKaiserBeta = 20;              // sidelobes far below -150 dB
constexpr std::size_t kLobe = 12;               // bins of a tone's main lobe, each side

std::string keyId(int index) {
  static const char* const names[] = {"C",  "CS", "D",  "DS", "E",  "F",
                                      "FS", "G",  "GS", "A",  "AS", "B"};
  const std::string n = names[index % 12];
  return n.substr(0, 1) + std::to_string(index / 12 + 1) + n.substr(1);
}

double besselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 60; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Power per bin of kFft frames from `from`, under a Kaiser window, scaled so that a sine of
// amplitude A sums to A^2 over its main lobe.
std::vector<double> spectrum(const std::vector<float>& x, std::size_t from) {
  std::vector<std::complex<double>> a(kFft);
  double windowPower = 0;
  for (std::size_t i = 0; i < kFft; ++i) {
    const double r = 2.0 * static_cast<double>(i) / (kFft - 1) - 1;
    const double w =
        besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) / besselI0(kKaiserBeta);
    windowPower += w * w;
    a[i] = x[from + i] * w;
  }
  fft(a);
  std::vector<double> power(kFft / 2);
  for (std::size_t k = 0; k < power.size(); ++k)
    power[k] = 4 * std::norm(a[k]) / (static_cast<double>(kFft) * windowPower);
  return power;
}

std::size_t binOf(double frequency, int rate) {
  return static_cast<std::size_t>(std::lround(frequency * kFft / rate));
}

double lobePower(const std::vector<double>& power, std::size_t bin) {
  double sum = 0;
  for (std::size_t k = bin > kLobe ? bin - kLobe : 0; k <= std::min(bin + kLobe, power.size() - 1);
       ++k)
    sum += power[k];
  return sum;
}

double dB(double powerRatio) { return 10 * std::log10(std::max(powerRatio, 1e-30)); }

// The power of `frequency` over `seconds` from `fromSeconds`, under a Kaiser window (Goertzel):
// the same stretch of a sound at any rate, for a partial that fades as it sounds.
double levelAt(const std::vector<float>& x, int rate, double frequency, double fromSeconds,
               double seconds) {
  const auto from = static_cast<std::size_t>(fromSeconds * rate);
  const auto n = static_cast<std::size_t>(seconds * rate);
  const double c = 2 * std::cos(2 * M_PI * frequency / rate);
  double s1 = 0;
  double s2 = 0;
  double windowSum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = 2.0 * static_cast<double>(i) / (n - 1) - 1;
    const double w =
        besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) / besselI0(kKaiserBeta);
    windowSum += w;
    const double s = x[from + i] * w + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return 4 * (s1 * s1 + s2 * s2 - c * s1 * s2) / (windowSum * windowSum);
}

struct ToneMeasure {
  double responseDb = 0;
  double spurDb = 0;
  double spurHz = 0;
};

// The largest spurious tone: the strongest lobe away from the tone and from DC.
ToneMeasure measure(const std::vector<float>& out, double frequency, int rate) {
  const std::vector<double> power = spectrum(out, kSkip);
  const std::size_t toneBin = binOf(frequency, rate);
  const double tone = lobePower(power, toneBin);
  ToneMeasure m;
  m.responseDb = dB(tone / (bench_audio::kToneAmplitude * bench_audio::kToneAmplitude));
  std::size_t worst = 0;
  for (std::size_t k = 3 * kLobe; k < power.size(); ++k) {
    if (k + 3 * kLobe > toneBin && k < toneBin + 3 * kLobe) continue;
    if (worst == 0 || power[k] > power[worst]) worst = k;
  }
  m.spurDb = dB(lobePower(power, worst) / tone);
  m.spurHz = static_cast<double>(worst) * rate / kFft;
  return m;
}

// The left channel of what the device pulls, a pump every three buffers.
std::vector<float> pullLeft(rt::AudioEngine& engine, rt::headless::VirtualAudioDevice& device,
                            std::size_t frames) {
  std::vector<float> left;
  for (int b = 0; left.size() < frames; ++b) {
    const std::vector<float>& buffer = device.pull();
    for (std::size_t i = 0; i < buffer.size(); i += 2) left.push_back(buffer[i]);
    if (b % 3 == 2) engine.pump();
  }
  return left;
}

// A tone through the engine as a sample (asStream false) or a stream.
std::vector<float> throughEngine(Converter converter, bool asStream, double frequency) {
  auto device = std::make_unique<rt::headless::VirtualAudioDevice>(kDeviceRate, kBuffer);
  rt::headless::VirtualAudioDevice& pulled = *device;
  rt::AudioEngine engine(std::move(device),
                         std::make_unique<bench_audio::BenchCodecs>(converter, true));
  std::unique_ptr<rt::AudioStream> stream;
  if (asStream) {
    stream = engine.openStream();
    stream->feed(bench_audio::toneBytes(frequency, 2.0));
    stream->finishFeeding();
    while (!stream->complete() && !stream->failed()) engine.pump();
    stream->play(0, 1);
  } else {
    engine.playSample(engine.loadSample("tone", "tone:" + std::to_string(frequency)), 1);
  }
  return pullLeft(engine, pulled, kSkip + kFft);
}

// Arguments: stream (0: a sample, 1: a stream), converter (0 linear, 1 libsamplerate), Hz.
void BM_Tone(benchmark::State& state) {
  const bool asStream = state.range(0) != 0;
  const auto converter = static_cast<Converter>(state.range(1));
  const auto frequency = static_cast<double>(state.range(2));
  ToneMeasure m;
  for (auto _ : state)
    m = measure(throughEngine(converter, asStream, frequency), frequency, kDeviceRate);
  state.SetLabel(std::string(asStream ? "stream " : "sample ") + bench_audio::nameOf(converter));
  state.counters["response_dB"] = m.responseDb;
  state.counters["spur_dB"] = m.spurDb;
  state.counters["spur_Hz"] = m.spurHz;
}
BENCHMARK(BM_Tone)
    ->ArgNames({"stream", "src", "hz"})
    ->ArgsProduct({{1, 0}, {0, 1}, {1000, 5000, 10000, 15000, 18000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The response from 20 Hz to 18 kHz in thirds of an octave: the largest departure from 0 dB.
void BM_ResponseSweep(benchmark::State& state) {
  const bool asStream = state.range(0) != 0;
  const auto converter = static_cast<Converter>(state.range(1));
  double worst = 0;
  double worstHz = 0;
  double worstSpur = -300;
  std::vector<double> frequencies;
  for (double f = 20; f < 18000; f *= std::pow(2, 1 / 3.0)) frequencies.push_back(f);
  frequencies.push_back(18000);
  for (auto _ : state) {
    for (const double f : frequencies) {
      const ToneMeasure m = measure(throughEngine(converter, asStream, f), f, kDeviceRate);
      if (std::fabs(m.responseDb) > std::fabs(worst)) {
        worst = m.responseDb;
        worstHz = f;
      }
      worstSpur = std::max(worstSpur, m.spurDb);
    }
  }
  state.SetLabel(std::string(asStream ? "stream " : "sample ") + bench_audio::nameOf(converter));
  state.counters["worst_dB"] = worst;
  state.counters["worst_Hz"] = worstHz;
  state.counters["spur_dB"] = worstSpur;
}
BENCHMARK(BM_ResponseSweep)
    ->ArgNames({"stream", "src"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// B5, the highest key, through a 44.1 kHz device: the sample is converted from its 48 kHz
// (on the desktop's 48 kHz device it plays as it is, before and after alike). The response at
// each partial within 60 dB of the strongest, over the same 0.6 s of the note at both rates:
// the highest partial's, and the largest departure from 0 dB of any. (The images linear
// interpolation makes of the partials lie under the recording's own noise, some 60 dB down:
// the pure tones above measure those.)
void BM_HighPianoNote(benchmark::State& state) {
  const auto converter = static_cast<Converter>(state.range(0));
  constexpr int kRate = 44100;
  const std::string b5 = std::string(tonvika::settings::assetDir) + "/sounds/piano/B5.ogg";
  double topHz = 0;
  double topResponse = 0;
  double worst = 0;
  double worstHz = 0;
  for (auto _ : state) {
    const bench_audio::BenchCodecs codecs(converter, false);
    const auto source = codecs.decodeFile(b5);
    const std::vector<double> sourcePower = spectrum(source->samples, source->rate / 10);
    auto device = std::make_unique<rt::headless::VirtualAudioDevice>(kRate, kBuffer);
    rt::headless::VirtualAudioDevice& pulled = *device;
    rt::AudioEngine engine(std::move(device),
                           std::make_unique<bench_audio::BenchCodecs>(converter, false));
    engine.playSample(engine.loadSample("B5", b5), 1);
    const std::vector<float> out = pullLeft(engine, pulled, kRate);
    const double strongest = *std::max_element(sourcePower.begin() + 20, sourcePower.end());
    for (std::size_t k = 20; k + 21 < sourcePower.size(); ++k) {
      const double f = static_cast<double>(k) * source->rate / kFft;
      const auto around = sourcePower.begin() + static_cast<std::ptrdiff_t>(k);
      if (f > 20000 || sourcePower[k] < strongest * 1e-6 ||
          sourcePower[k] < *std::max_element(around - 20, around + 21))
        continue;
      const double response = dB(levelAt(out, kRate, f, 0.1, 0.6) /
                                 levelAt(source->samples, source->rate, f, 0.1, 0.6));
      if (f > topHz) {
        topHz = f;
        topResponse = response;
      }
      if (std::fabs(response) > std::fabs(worst)) {
        worst = response;
        worstHz = f;
      }
    }
  }
  state.SetLabel(bench_audio::nameOf(converter));
  state.counters["top_partial_Hz"] = topHz;
  state.counters["top_response_dB"] = topResponse;
  state.counters["worst_dB"] = worst;
  state.counters["worst_Hz"] = worstHz;
}
BENCHMARK(BM_HighPianoNote)
    ->ArgName("src")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A practice audio's stream: the 44.1 kHz stereo MP3 fixture decoded and converted by the
// main loop's pumps (one every three buffers) while the device plays it. x_realtime is seconds
// of the stream played per second the pumps took.
void BM_StreamPumps(benchmark::State& state) {
  const auto converter = static_cast<Converter>(state.range(0));
  std::ifstream in(std::string(TONVIKA_SOURCE_DIR) + "/tests/fixtures/audio/two_tones.mp3",
                   std::ios::binary);
  const std::string mp3{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  double pumping = 0;
  double played = 0;
  for (auto _ : state) {
    auto owned = std::make_unique<rt::headless::VirtualAudioDevice>(kDeviceRate, kBuffer);
    rt::headless::VirtualAudioDevice& device = *owned;
    rt::AudioEngine engine(std::move(owned),
                           std::make_unique<bench_audio::BenchCodecs>(converter, false));
    auto stream = engine.openStream();
    stream->feed(mp3);
    stream->finishFeeding();
    while (!stream->complete() && !stream->failed()) engine.pump();
    const auto start = std::chrono::steady_clock::now();
    const int channel = stream->play(0, 1);
    pumping += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int b = 0; !stream->channelEnded(channel); ++b) {
      device.pull();
      if (b % 3 != 2) continue;
      const auto before = std::chrono::steady_clock::now();
      engine.pump();
      pumping += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    }
    played += stream->decodedLengthMs() / 1000;
  }
  state.SetLabel(bench_audio::nameOf(converter));
  state.counters["x_realtime"] = played / pumping;
}
BENCHMARK(BM_StreamPumps)->ArgName("src")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The 60 samples from their files until every one is ready, on the bank's worker: at the
// samples' own 48 kHz (nothing to convert) and for a 44.1 kHz device.
void BM_LoadSixtySamples(benchmark::State& state) {
  const auto rate = static_cast<int>(state.range(0));
  double ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto engine = rt::headless::makeVirtualAudio(rate, kBuffer);
    for (int i = 0; i < 60; ++i) {
      engine.engine->loadSample(keyId(i), std::string(tonvika::settings::assetDir) +
                                              "/sounds/piano/" + keyId(i) + ".ogg");
    }
    while (!engine.engine->samplesReady())
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["load_ms"] = ms;
}
BENCHMARK(BM_LoadSixtySamples)
    ->ArgName("device_hz")
    ->Arg(48000)
    ->Arg(44100)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
