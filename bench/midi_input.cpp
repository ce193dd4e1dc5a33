// A MIDI keyboard's note-on to the mixer's queue, in the real desktop loop, which draws the
// key's frames as the notes come: from the entry of the function RtMidi's thread calls with
// the note-on's bytes (RtMidiInput::onMessage), on a thread that is not the event thread, to
// the note's voice in one of the mixer's queues. A note the note lane takes is in the lane's
// queue when the inbox, having pushed it and the event, begins to wake the loop; one it
// leaves to the event thread (none selected yet, no lane slot free) waits for the inbox, the
// loop's wake and the piano, and its time runs to the return of the engine's playSample.
// Beside it, the bare wake of a sleeping thread, at the same pace in the same run. Run it under
// Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-rel/bench/bench_midi_input
// This machine may have no ALSA sequencer (no /dev/snd/seq, no module to load): RtMidi's own
// thread, which reads the sequencer and calls the callback, is then out of reach, and a
// player thread calls the callback in its place.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/headless/fake_http.h"
#include "runtime/headless/fake_midi_input.h"
#include "runtime/libs/rtmidi_input.h"
#include "runtime/libs/sqlite_store.h"
#include "runtime/sdl/desktop.h"
#include "runtime/sdl/desktop_audio.h"
#include "runtime/sdl/sdl_device.h"

#include "shell/app_state.h"

#include "net/api.h"

#include "piano/piano_samples.h"
#include "piano/piano_screen.h"

#include "app/root.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p / 100 * static_cast<double>(values.size() - 1));
  return values[at];
}

// The app's audio with the moment each sample's voice has been queued for the mixer.
class TimedAudio final : public rt::Audio {
 public:
  explicit TimedAudio(std::unique_ptr<rt::Audio> inner) : inner_(std::move(inner)) {}
  rt::SampleId loadSample(const std::string& name, const std::string& path) override {
    return inner_->loadSample(name, path);
  }
  bool samplesReady() const override { return inner_->samplesReady(); }
  void playSample(rt::SampleId id, double volume) override {
    inner_->playSample(id, volume);
    queued.push_back(Clock::now());
  }
  void stopAll() override { inner_->stopAll(); }
  std::unique_ptr<rt::AudioStream> openStream() override { return inner_->openStream(); }
  void pump() override { inner_->pump(); }
  bool pumpPending() const override { return inner_->pumpPending(); }
  rt::SoundReport sounding() const override { return inner_->sounding(); }
  rt::NoteLane* noteLane() override { return inner_->noteLane(); }

  std::vector<Clock::time_point> queued;  // the event thread's

 private:
  std::unique_ptr<rt::Audio> inner_;
};

void BM_NoteOnToTheMixersQueue(benchmark::State& state) {
  constexpr int kNotes = 400;
  const fs::path dir =
      fs::temp_directory_path() / ("tonvika-bench-midi-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (auto _ : state) {
    rt::sdl::DesktopOptions options;
    options.zoom = 0.25;
    rt::sdl::Desktop desktop(options);
    rt::Platform platform = desktop.makePlatform();
    // The inbox wakes the loop right after it has pushed the note's voice on the lane and the
    // event into the inbox: the moment that wake begins, on the callback's thread, is when
    // the voice is in the mixer's queue.
    Clock::time_point wakeBegan;
    auto midi = std::make_unique<rt::headless::FakeMidiInput>([&wakeBegan, wake = desktop.waker()] {
      wakeBegan = Clock::now();
      wake();
    });
    std::shared_ptr<rt::MidiInbox> keyboard = midi->plug();
    platform.midi = std::move(midi);
    platform.http = std::make_unique<rt::headless::FakeHttp>();
    auto audio = std::make_unique<TimedAudio>(rt::sdl::makeDesktopAudio());
    TimedAudio& timed = *audio;
    platform.audio = std::move(audio);
    platform.stores = std::make_unique<rt::libs::SqliteStoreOpener>(dir.string());
    rt::Runtime runtime(std::move(platform));

    tonvika::AppState app;
    app.ref_screenResolutionX = 1080;
    app.ref_screenResolutionY = 1920;
    app.ref_resolution = tonvika::resolutionClass(1080, 1920);
    tonvika::net::setServerBases(app, "http://127.0.0.1:9/");
    static_cast<rt::sdl::SdlDevice&>(runtime.device()).turn(rt::Orientation::RotatedLeft);
    tonvika::PianoSamples samples(runtime.audio(), runtime.assetDir());
    while (!runtime.audio().samplesReady())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto screen = tonvika::makeLandscapeFace(runtime, app, samples);
    runtime.stage().addChild(screen->view());

    // Whether each note-on came with its voice started on the lane, in order (event thread).
    std::vector<bool> onLane;
    rt::MidiSubscription seen = runtime.midi()->listen([&](const rt::MidiEvent& e) {
      if (e.type == rt::MidiEvent::Type::NoteOn) onLane.push_back(e.lane.count > 0);
    });
    std::vector<Clock::time_point> entered(kNotes), pushed(kNotes);
    std::atomic<bool> done{false};
    std::thread player([&] {
      std::mt19937 random(11);
      std::uniform_real_distribution<double> gap(8, 30);
      std::vector<unsigned char> on{0x90, 60, 100}, off{0x80, 60, 0};
      for (int i = 0; i < kNotes; ++i) {
        // the loop has gone back to sleep on its descriptors by then
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(gap(random)));
        entered[static_cast<std::size_t>(i)] = Clock::now();
        rt::libs::RtMidiInput::onMessage(0, &on, keyboard.get());
        pushed[static_cast<std::size_t>(i)] = wakeBegan;
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(gap(random)));
        rt::libs::RtMidiInput::onMessage(0, &off, keyboard.get());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      done = true;
    });
    rt::Subscription quitter = runtime.scheduler().every(100, [&] {
      if (done) desktop.quit();
    });
    desktop.run(runtime);
    player.join();
    screen.reset();

    std::vector<double> us;
    std::size_t slow = 0;
    for (std::size_t i = 0; i < onLane.size() && i < entered.size(); ++i) {
      if (!onLane[i] && slow == timed.queued.size()) break;  // never sounded: not counted
      const Clock::time_point queued = onLane[i] ? pushed[i] : timed.queued[slow++];
      us.push_back(std::chrono::duration<double, std::micro>(queued - entered[i]).count());
    }
    state.counters["notes"] = static_cast<double>(us.size());
    state.counters["on_lane"] = static_cast<double>(std::count(onLane.begin(), onLane.end(), true));
    state.counters["p50_us"] = percentile(us, 50);
    state.counters["p90_us"] = percentile(us, 90);
    state.counters["p99_us"] = percentile(us, 99);
    state.counters["max_us"] = percentile(us, 100);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_NoteOnToTheMixersQueue)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor of that path on this machine: a thread asleep in poll() on an eventfd, woken by
// another that writes it, at the same pace; the time from the write to the sleeper running.
void BM_BareWake(benchmark::State& state) {
  constexpr int kWakes = 400;
  for (auto _ : state) {
    const int fd = eventfd(0, EFD_CLOEXEC);
    std::vector<Clock::time_point> written(kWakes), woken(kWakes);
    std::thread sleeper([&] {
      for (int i = 0; i < kWakes; ++i) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, -1);
        woken[static_cast<std::size_t>(i)] = Clock::now();
        std::uint64_t count = 0;
        if (read(fd, &count, sizeof count) < 0) return;
      }
    });
    std::mt19937 random(11);
    std::uniform_real_distribution<double> gap(16, 60);
    for (int i = 0; i < kWakes; ++i) {
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(gap(random)));
      written[static_cast<std::size_t>(i)] = Clock::now();
      const std::uint64_t one = 1;
      if (write(fd, &one, sizeof one) < 0) break;
    }
    sleeper.join();
    close(fd);
    std::vector<double> us;
    for (int i = 0; i < kWakes; ++i)
      us.push_back(std::chrono::duration<double, std::micro>(woken[i] - written[i]).count());
    state.counters["p50_us"] = percentile(us, 50);
    state.counters["p90_us"] = percentile(us, 90);
    state.counters["p99_us"] = percentile(us, 99);
    state.counters["max_us"] = percentile(us, 100);
  }
}
BENCHMARK(BM_BareWake)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
