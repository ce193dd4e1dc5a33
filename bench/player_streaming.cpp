// The streaming audio player as a user meets it.
//  - First audible frame: playMp3 of a practice audio of the demo content, fetched from the
//    demo server (50 ms added before every answer) by the app's real HTTP client, decoded and
//    mixed by the real engine, until the device pulls the first buffer that is not silent. The
//    device is pulled in step with real time. Target: 400 ms or less.
//  - The player's per-refresh cost while it plays, and while a finger rests on its bar.
//  - What a 5-minute audio holds in memory once it has downloaded and plays, against what its
//    decoded sound would take.
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "runtime/display/inspect.h"
#include "runtime/headless/fake_device.h"
#include "runtime/headless/fake_webview.h"
#include "runtime/headless/rig/harness.h"
#include "runtime/headless/virtual_audio_device.h"
#include "runtime/libs/curl_http.h"
#include "runtime/libs/sqlite_store.h"
#include "runtime/sdl/sdl_picture_decoder.h"
#include "runtime/sdl/ttf_text.h"
#include "runtime/time/steady_clock.h"

#include "shell/elements.h"

#include "net/api.h"

#include "browser/audio_player.h"

#include "server/content_server.h"

#include "tonvika_settings.h"

namespace {

using namespace tonvika;
using Clock = std::chrono::steady_clock;

constexpr const char* kAudio = "diccao_staccato.mp3";

std::string projectFile(const std::string& relative) {
  std::ifstream in(std::string(tonvika::settings::assetDir) + "/../" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The demo server on a free loopback port, each answer `delayMs` late.
server::Options delayedServer(int delayMs) {
  server::Options o;
  o.port = 0;
  o.delayMs = delayMs;
  return o;
}

// The app's runtime with the real HTTP client and the real engine on a virtual device that this
// benchmark pulls in step with real time.
struct RealTimeApp {
  RealTimeApp() {
    std::filesystem::create_directories(storeDir);
    rt::Platform p;
    p.clock = std::make_unique<rt::SteadyClock>();
    auto http = std::make_unique<rt::libs::CurlHttp>();
    curl = http.get();
    p.http = std::move(http);
    p.text = std::make_shared<rt::sdl::TtfTextEngine>();
    p.pictures = std::make_unique<rt::sdl::SdlPictureDecoder>();
    rt::headless::VirtualAudio audio = rt::headless::makeVirtualAudio();
    device = audio.device;
    p.audio = std::move(audio.engine);
    p.webView = std::make_unique<rt::headless::FakeWebView>();
    p.device = std::make_unique<rt::headless::FakeDevice>(1080, 1920, rt::LocalDate{2026, 12, 24});
    p.stores = std::make_unique<rt::libs::SqliteStoreOpener>(storeDir);
    p.assetDir = tonvika::settings::assetDir;
    runtime = std::make_unique<rt::Runtime>(std::move(p));
    state.ref_screenResolutionX = 1080;
    state.ref_screenResolutionY = 1920;
  }
  ~RealTimeApp() {
    runtime.reset();
    std::filesystem::remove_all(storeDir);
  }

  // Runs the main loop and pulls the device as real time passes; the milliseconds from now
  // to the first buffer that sounds, or -1 after `limitMs`.
  double untilSound(double limitMs) {
    const auto start = Clock::now();
    const std::int64_t pulledAtStart = device->framesPulled();
    for (;;) {
      runtime->tick();
      const double elapsed =
          std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      while (device->framesPulled() - pulledAtStart + device->bufferFrames() <=
             elapsed * device->sampleRate() / 1000) {
        for (float v : device->pull()) {
          if (v != 0.0f) return elapsed;
        }
      }
      if (elapsed > limitMs) return -1;
      curl->wait(1);
    }
  }

  // The stopped audio's short fade-out is pulled away before the next start is timed.
  void drain() {
    runtime->tick();
    for (int i = 0; i < 20; ++i) device->pull();
    runtime->tick();
  }

  std::string storeDir = (std::filesystem::temp_directory_path() / "tonvika-bench-player").string();
  rt::libs::CurlHttp* curl = nullptr;
  rt::headless::VirtualAudioDevice* device = nullptr;
  std::unique_ptr<rt::Runtime> runtime;
  AppState state;
};

void BM_FirstAudibleFrameOverHttp(benchmark::State& state) {
  server::BackgroundServer server(delayedServer(static_cast<int>(state.range(0))),
                                  [](const std::string&) {});
  RealTimeApp app;
  net::setServerBases(app.state, server.base());
  double worst = 0;
  double total = 0;
  for (auto _ : state) {
    auto player = std::make_unique<AudioPlayer>(*app.runtime, app.state);
    app.state.ref_exerciciosExeID = net::videoAudioUrl(app.state, kAudio);
    player->showLoading();
    player->playMp3();
    const double ms = app.untilSound(5000);
    player.reset();
    app.drain();
    if (ms < 0) {
      state.SkipWithError("no sound within 5 s");
      return;
    }
    worst = std::max(worst, ms);
    total += ms;
  }
  state.counters["mean_ms_to_sound"] = total / static_cast<double>(state.iterations());
  state.counters["worst_ms_to_sound"] = worst;
  state.SetLabel("added round trip " + std::to_string(state.range(0)) + " ms");
}
BENCHMARK(BM_FirstAudibleFrameOverHttp)
    ->Arg(50)
    ->Arg(0)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// A player that plays a downloaded practice audio on the test harness.
struct PlayingPlayer {
  PlayingPlayer() {
    state.ref_screenResolutionX = 1080;
    state.ref_screenResolutionY = 1920;
    harness.stage().addChild(player.view());
    state.ref_exerciciosExeID = "http://127.0.0.1:9/a.mp3";
    player.playMp3();
    harness.http().respondTo(
        "a.mp3", 200,
        projectFile("server/content/mobile/listas/videos/audios/" + std::string(kAudio)));
    harness.advance(1000);
  }
  rt::headless::Harness harness;
  AppState state;
  AudioPlayer player{harness.runtime(), state};
};

// Between two refreshes the sound plays on for one refresh's time (untimed), so the bar and
// the times change as they do on a device; only the refresh itself is timed.
void BM_PlayerRefresh(benchmark::State& state) {
  PlayingPlayer p;
  const bool fingerOnBar = state.range(0) == 1;
  if (fingerOnBar)
    p.harness.stage().touchDown(rt::centreOnStage(element(*p.player.view(), "hitBar")));
  rt::headless::VirtualAudioDevice& device = p.harness.audioDevice();
  for (auto _ : state) {
    device.pullBuffers(3);
    p.harness.runtime().audio().pump();
    const auto start = Clock::now();
    p.harness.runtime().scheduler().frame();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (p.harness.runtime().audio().sounding().channels.empty()) {  // played to its end: again
      p.player.pause();
      p.player.setPosition(0);
      p.player.resume();
    }
  }
  if (p.player.moving() != fingerOnBar) state.SkipWithError("the finger is not on the bar");
  state.SetLabel(fingerOnBar ? "finger resting on the bar" : "playing");
}
BENCHMARK(BM_PlayerRefresh)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The file without its first frame (the LAME header, whose length would end the audio after
// its first 4 s), repeated to five minutes.
std::string fiveMinutes() {
  const std::string tones = projectFile("tests/fixtures/audio/two_tones.mp3");
  const auto b = static_cast<unsigned char>(tones[2]);
  const std::size_t headerFrame = 144 * 128000 / 44100 + ((b >> 1) & 1);
  std::string out;
  for (int i = 0; i < 75; ++i) out += tones.substr(headerFrame);
  return out;
}

void BM_FiveMinuteAudioInMemory(benchmark::State& state) {
  const std::string mp3 = fiveMinutes();
  double held = 0;
  double decoded = 0;
  for (auto _ : state) {
    auto audio = rt::headless::makeVirtualAudio();
    const std::size_t before = mallinfo2().uordblks;
    auto stream = audio.engine->openStream();
    for (std::size_t at = 0; at < mp3.size(); at += 16 * 1024) {
      stream->feed(std::string_view(mp3).substr(at, 16 * 1024));
      audio.engine->pump();
    }
    stream->finishFeeding();
    while (audio.engine->pumpPending() && !stream->complete()) audio.engine->pump();
    stream->play(200000, 1);  // a move of the playing point late into the audio
    for (int i = 0; i < 20; ++i) {
      audio.device->pull();
      audio.engine->pump();
    }
    held = static_cast<double>(mallinfo2().uordblks - before);
    decoded = stream->decodedLengthMs() / 1000 * 44100 * 2 * sizeof(std::int16_t);
  }
  state.counters["file_MB"] = static_cast<double>(mp3.size()) / 1e6;
  state.counters["held_MB"] = held / 1e6;
  state.counters["decoded_whole_MB"] = decoded / 1e6;
}
BENCHMARK(BM_FiveMinuteAudioInMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
