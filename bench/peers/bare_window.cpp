// The floor of exec to first frame on this machine: a bare SDL2 program that opens the window
// the app's desktop opens for the default screen, with a GL renderer, clears it, presents it
// once and writes its report (bench/support/first_frame_report.h) to the pipe whose number is
// its argument. bench_app_start measures it beside the app.
#include <cstdlib>

#include <SDL.h>

#include "bench/support/first_frame_report.h"

int main(int argc, char** argv) {
  const int librariesAtMain = bench::mappedLibraries();
  if (argc != 2 || SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Rect usable{};
  SDL_GetDisplayUsableBounds(0, &usable);
  int height = usable.h * 9 / 10, width = height * 1080 / 1920;
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!renderer) return 1;
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  bench::reportFirstFrame(std::atoi(argv[1]), librariesAtMain);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
