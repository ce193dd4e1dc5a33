/*
 * Translates SDL's key description into the app's KeyEvent, working out a key code and a character
 * separately. Letters and main digits are recognised by SDL's symbol, which follows the keyboard
 * layout; the keypad and the table's keys go by scancode, the physical position. Both lookups test
 * in the same order, letters, digits, keypad, then table, and give 0 for a key none of them knows.
 */
#include "runtime/sdl/key_mapping.h"

namespace rt::sdl {
namespace {

// One row of the table. Several scancodes may share a key code, as the left and right Shift do,
// but a scancode appears once, so the order of rows does not matter.
struct ScancodeKey {
  SDL_Scancode scancode;
  int keyCode;
  char plain;    // character without Shift, 0 for none
  char shifted;  // character with Shift
};

// Keys outside the letters and the main digits, by physical position on a US keyboard.
constexpr ScancodeKey kKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 8, 0, 0},
    {SDL_SCANCODE_TAB, 9, 0, 0},
    {SDL_SCANCODE_RETURN, 13, '\r', '\r'},
    {SDL_SCANCODE_KP_ENTER, 13, '\r', '\r'},
    {SDL_SCANCODE_LSHIFT, 16, 0, 0},
    {SDL_SCANCODE_RSHIFT, 16, 0, 0},
    {SDL_SCANCODE_LCTRL, 17, 0, 0},
    {SDL_SCANCODE_RCTRL, 17, 0, 0},
    {SDL_SCANCODE_LALT, 18, 0, 0},
    {SDL_SCANCODE_RALT, 18, 0, 0},
    {SDL_SCANCODE_PAUSE, 19, 0, 0},
    {SDL_SCANCODE_CAPSLOCK, 20, 0, 0},
    {SDL_SCANCODE_ESCAPE, 27, 0, 0},
    {SDL_SCANCODE_SPACE, 32, ' ', ' '},
    {SDL_SCANCODE_PAGEUP, 33, 0, 0},
    {SDL_SCANCODE_PAGEDOWN, 34, 0, 0},
    {SDL_SCANCODE_END, 35, 0, 0},
    {SDL_SCANCODE_HOME, 36, 0, 0},
    {SDL_SCANCODE_LEFT, 37, 0, 0},
    {SDL_SCANCODE_UP, 38, 0, 0},
    {SDL_SCANCODE_RIGHT, 39, 0, 0},
    {SDL_SCANCODE_DOWN, 40, 0, 0},
    {SDL_SCANCODE_INSERT, 45, 0, 0},
    {SDL_SCANCODE_DELETE, 46, 0, 0},
    {SDL_SCANCODE_LGUI, 91, 0, 0},
    {SDL_SCANCODE_RGUI, 92, 0, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 106, '*', '*'},
    {SDL_SCANCODE_KP_PLUS, 107, '+', '+'},
    {SDL_SCANCODE_KP_MINUS, 109, '-', '-'},
    {SDL_SCANCODE_KP_DIVIDE, 111, '/', '/'},
    {SDL_SCANCODE_F1, 112, 0, 0},
    {SDL_SCANCODE_F2, 113, 0, 0},
    {SDL_SCANCODE_F3, 114, 0, 0},
    {SDL_SCANCODE_F4, 115, 0, 0},
    {SDL_SCANCODE_F5, 116, 0, 0},
    {SDL_SCANCODE_F6, 117, 0, 0},
    {SDL_SCANCODE_F7, 118, 0, 0},
    {SDL_SCANCODE_F8, 119, 0, 0},
    {SDL_SCANCODE_F9, 120, 0, 0},
    {SDL_SCANCODE_F10, 121, 0, 0},
    {SDL_SCANCODE_F11, 122, 0, 0},
    {SDL_SCANCODE_F12, 123, 0, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144, 0, 0},
    {SDL_SCANCODE_SCROLLLOCK, 145, 0, 0},
    {SDL_SCANCODE_SEMICOLON, 186, ';', ':'},
    {SDL_SCANCODE_EQUALS, 187, '=', '+'},
    {SDL_SCANCODE_COMMA, 188, ',', '<'},
    {SDL_SCANCODE_MINUS, 189, '-', '_'},
    {SDL_SCANCODE_PERIOD, 190, '.', '>'},
    {SDL_SCANCODE_SLASH, 191, '/', '?'},
    {SDL_SCANCODE_GRAVE, 192, '`', '~'},
    {SDL_SCANCODE_LEFTBRACKET, 219, '[', '{'},
    {SDL_SCANCODE_BACKSLASH, 220, '\\', '|'},
    {SDL_SCANCODE_RIGHTBRACKET, 221, ']', '}'},
    {SDL_SCANCODE_APOSTROPHE, 222, '\'', '"'},
};

// Keypad digits 1..9 and 0 in scancode order, with the navigation key each one is while
// Num Lock is off (End, Down, PgDn, Left, Clear, Right, Home, Up, PgUp, Insert).
constexpr int kKeypadNavigation[] = {35, 40, 34, 37, 12, 39, 36, 38, 33, 45};

// Indexed by the digit itself, so the character for 0 comes first and index 2 gives '@'.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

// SDL's symbol for a letter key stays lower case whatever Shift or Caps Lock says, so this range
// covers capitals too.
bool isLetter(SDL_Keycode sym) { return sym >= SDLK_a && sym <= SDLK_z; }
bool isDigit(SDL_Keycode sym) { return sym >= SDLK_0 && sym <= SDLK_9; }
bool shiftHeld(const SDL_Keysym& key) { return (key.mod & KMOD_SHIFT) != 0; }
bool numLockOn(const SDL_Keysym& key) { return (key.mod & KMOD_NUM) != 0; }

// 0..9 for the keypad's digit keys, -1 for any other key.
int keypadDigit(SDL_Scancode code) {
  if (code == SDL_SCANCODE_KP_0) return 0;
  // SDL numbers the keypad 1 to 9 and then 0, which is why 0 has its own test above.
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) return code - SDL_SCANCODE_KP_1 + 1;
  return -1;
}

const ScancodeKey* findKey(SDL_Scancode code) {
  for (const ScancodeKey& k : kKeys)
    if (k.scancode == code) return &k;
  return nullptr;
}

}  // namespace

int keyCodeFor(const SDL_Keysym& key) {
  // Letters are tested before the table so that the layout wins over position: on a French
  // keyboard the M key sits where the table has the semicolon, and it still gives 77.
  if (isLetter(key.sym)) return 'A' + (key.sym - SDLK_a);
  // SDL's symbols for the main digits are their ASCII codes, so they serve as key codes unchanged.
  if (isDigit(key.sym)) return key.sym;
  if (int digit = keypadDigit(key.scancode); digit >= 0)
    return numLockOn(key) ? 96 + digit : kKeypadNavigation[(digit + 9) % 10];
  // With Num Lock off this key shares the code of Delete in the table.
  if (key.scancode == SDL_SCANCODE_KP_PERIOD) return numLockOn(key) ? 110 : 46;
  const ScancodeKey* k = findKey(key.scancode);
  return k ? k->keyCode : 0;
}

std::uint32_t charCodeFor(const SDL_Keysym& key) {
  // A shortcut types no character, though its key code is still reported: Ctrl+C arrives with key
  // code 67 and character 0.
  if (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return 0;
  if (isLetter(key.sym)) {
    // Shift and Caps Lock cancel each other, so a letter is upper case when exactly one of them is
    // on. Caps Lock has no effect on the other keys.
    bool upper = shiftHeld(key) != ((key.mod & KMOD_CAPS) != 0);
    return (upper ? 'A' : 'a') + (key.sym - SDLK_a);
  }
  if (isDigit(key.sym)) return shiftHeld(key) ? kShiftedDigits[key.sym - SDLK_0] : key.sym;
  // With Num Lock off the digit keys act as navigation keys and type nothing.
  if (int digit = keypadDigit(key.scancode); digit >= 0) return numLockOn(key) ? '0' + digit : 0;
  if (key.scancode == SDL_SCANCODE_KP_PERIOD) return numLockOn(key) ? '.' : 0;
  const ScancodeKey* k = findKey(key.scancode);
  if (!k) return 0;
  // Keys without a character hold 0 in both columns, so Shift cannot make them type one.
  return static_cast<unsigned char>(shiftHeld(key) ? k->shifted : k->plain);
}

// Alt and the GUI keys get no flag of their own here; while one is held, it shows in the event as
// a missing character.
KeyEvent toKeyEvent(const SDL_Keysym& key) {
  KeyEvent e;
  e.keyCode = keyCodeFor(key);
  e.charCode = charCodeFor(key);
  e.shift = shiftHeld(key);
  e.ctrl = (key.mod & KMOD_CTRL) != 0;
  return e;
}

}  // namespace rt::sdl
