// The floor of the press-to-sound path on this machine: a bare SDL2 program that queues one
// voice on the mixer when a key or the left button goes down in its window, and silences it
// when it goes up. It waits for events as plain SDL programs do and has nothing else to do.
// bench_desktop_loop's BM_PianoPresses drives it through the X server beside the app.
//
// It prints "ready X Y" (where its window's centre is on the screen) once it runs; at SIGTERM
// it prints when SDL read each press ("read MS"), when each voice was queued ("queued MS") and
// each audio buffer it pulled
// ("buffer MS 0|1", 1 when it held sound), on the steady clock, then "end".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <SDL.h>

#include "runtime/audio/mixer.h"
#include "runtime/audio/sound_data.h"

#include "bench/support/press_log.h"

namespace {

constexpr int kWindowSize = 200;

// A second of A4, as loud as a piano sample.
rt::SamplePcm tone() {
  std::vector<float> frames(bench::LoggedSdlAudio::kRate);
  for (std::size_t i = 0; i < frames.size(); ++i)
    frames[i] = 0.5f * static_cast<float>(
                           std::sin(2 * M_PI * 440 * double(i) / bench::LoggedSdlAudio::kRate));
  return rt::SamplePcm::fromFloat(frames);
}

bool pressed(const SDL_Event& e) {
  return (e.type == SDL_KEYDOWN && !e.key.repeat) ||
         (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT);
}

bool released(const SDL_Event& e) {
  return e.type == SDL_KEYUP || (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT);
}

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "bare_press: %s\n", SDL_GetError());
    return 1;
  }
  // At the screen's lower left, clear of the app's window, which is centred.
  SDL_Rect screen{};
  SDL_GetDisplayBounds(0, &screen);
  int x = 0, y = screen.h - kWindowSize;
  SDL_Window* window = SDL_CreateWindow("bare press", x, y, kWindowSize, kWindowSize, 0);
  if (!window) return 1;
  rt::Mixer mixer(bench::LoggedSdlAudio::kRate);
  bench::LoggedSdlAudio audio(200 * 600);  // ten minutes of buffers
  audio.start(mixer);
  const rt::SamplePcm sound = tone();
  std::vector<double> queued;
  queued.reserve(10000);
  bench::PressReads reads;
  std::printf("ready %d %d\n", x + kWindowSize / 2, y + kWindowSize / 2);
  std::fflush(stdout);

  std::uint32_t generation = 1;
  SDL_Event e;
  while (SDL_WaitEvent(&e) && e.type != SDL_QUIT) {
    if (pressed(e)) {
      rt::MixerCommand start;
      start.type = rt::MixerCommand::Type::StartVoice;
      start.slot = static_cast<int>(generation % rt::Mixer::kVoices);
      start.generation = generation++;
      start.epoch = mixer.epoch();
      start.sample = &sound;
      mixer.send(start);
      queued.push_back(bench::steadyMs());
    }
    if (released(e)) mixer.stopAll();
  }
  audio.stop();
  for (double ms : reads.readMs()) std::printf("read %.4f\n", ms);
  for (double ms : queued) std::printf("queued %.4f\n", ms);
  for (const auto& b : audio.pulled()) std::printf("buffer %.4f %d\n", b.startMs, b.sounding);
  std::printf("end\n");
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
