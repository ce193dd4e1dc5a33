// SDL events as the window system sends them, for tests that push them onto SDL's queue.
#pragma once

#include <SDL.h>

namespace tonvika::testing {

inline SDL_Event mouseButton(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}

inline SDL_Event key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

inline void push(SDL_Event e) { SDL_PushEvent(&e); }

}  // namespace tonvika::testing
