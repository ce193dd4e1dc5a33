// Turns SDL keyboard events into the app's key events: browser-style key codes and the
// character the key produces on a US layout. Pure functions, testable without a window.
#pragma once

#include <SDL_keyboard.h>

#include "runtime/display/events.h"

namespace rt::sdl {

// The app's key code for a key: letters 65..90, digits 48..57, keypad digits 96..105 (with
// Num Lock on; off they are the navigation keys they stand for), Shift 16, Ctrl 17,
// Num Lock 144, punctuation as a browser reports it (';' 186, ',' 188, '-' 189 ...).
// 0 for keys the app has no code for.
int keyCodeFor(const SDL_Keysym& key);

// The character the key produces with the modifiers held (0 for none). Letters follow Shift
// and Caps Lock, shifted digits give the US symbols ('!' for Shift+1); typed text in other
// layouts reaches text fields through SDL's text input events instead.
std::uint32_t charCodeFor(const SDL_Keysym& key);

KeyEvent toKeyEvent(const SDL_Keysym& key);

}  // namespace rt::sdl
