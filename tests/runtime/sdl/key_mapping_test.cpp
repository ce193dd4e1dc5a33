// runtime/sdl/key_mapping: SDL's key events as the app's key codes, characters and modifiers.
#include "runtime/sdl/key_mapping.h"

#include <gtest/gtest.h>

#include "tests/support/test_names.h"

namespace {

// Checks how toKeyEvent turns an SDL keysym into the app's key code, character and modifier flags.
// The keysyms are built by hand from a scancode, a layout symbol and a modifier mask, so no
// window, keyboard or SDL start-up is involved. A table of cases runs through one parameterised
// test that compares key code and character. The Ctrl and Shift flags are not compared there and
// have a test of their own.
SDL_Keysym keysym(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.scancode = scancode;
  k.sym = sym;
  k.mod = mod;
  return k;
}

struct KeyCase {
  const char* what;
  SDL_Keysym key;
  int keyCode;
  // Zero means that the key types nothing, as for arrows, modifier keys and Ctrl+c.
  std::uint32_t charCode;
};

class KeyMappingTable : public testing::TestWithParam<KeyCase> {};

// Both checks are EXPECT, so a wrong key code does not hide a wrong character in the same case.
TEST_P(KeyMappingTable, GivesTheAppsCodeAndCharacter) {
  const KeyCase& c = GetParam();
  rt::KeyEvent e = rt::sdl::toKeyEvent(c.key);
  EXPECT_EQ(e.keyCode, c.keyCode) << c.what;
  EXPECT_EQ(e.charCode, c.charCode) << c.what;
}

// The key code names the key and the character what it types, so modifiers change only the second:
// 1 and Shift+1 are both 49, but type '1' and '!'. A letter's code is its capital in ASCII even
// when it types a small one: Shift and Caps Lock together cancel out, giving 71 with 'g'. The
// keypad is the exception, as Num Lock changes the code too: keypad 1 without it is 35 and types
// nothing, while keypad 5 with it is 96 + 5 = 101.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMappingTable,
    testing::Values(
        KeyCase{"a", keysym(SDL_SCANCODE_A, SDLK_a), 65, 'a'},
        KeyCase{"Shift+q", keysym(SDL_SCANCODE_Q, SDLK_q, KMOD_LSHIFT), 81, 'Q'},
        KeyCase{"z with Caps Lock", keysym(SDL_SCANCODE_Z, SDLK_z, KMOD_CAPS), 90, 'Z'},
        KeyCase{"Shift+g with Caps Lock", keysym(SDL_SCANCODE_G, SDLK_g, KMOD_CAPS | KMOD_RSHIFT),
                71, 'g'},
        // Letters follow the layout: the key that types 'a' on an AZERTY keyboard is 65.
        KeyCase{"a where q is on a US keyboard", keysym(SDL_SCANCODE_Q, SDLK_a), 65, 'a'},
        KeyCase{"digit 1", keysym(SDL_SCANCODE_1, SDLK_1), 49, '1'},
        KeyCase{"digit 0", keysym(SDL_SCANCODE_0, SDLK_0), 48, '0'},
        KeyCase{"Shift+1", keysym(SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT), 49, '!'},
        KeyCase{"Shift+2", keysym(SDL_SCANCODE_2, SDLK_2, KMOD_LSHIFT), 50, '@'},
        KeyCase{"Shift+9", keysym(SDL_SCANCODE_9, SDLK_9, KMOD_LSHIFT), 57, '('},
        KeyCase{"keypad 0", keysym(SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM), 96, '0'},
        KeyCase{"keypad 5", keysym(SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM), 101, '5'},
        KeyCase{"keypad 9", keysym(SDL_SCANCODE_KP_9, SDLK_KP_9, KMOD_NUM), 105, '9'},
        KeyCase{"keypad 1 without Num Lock is End", keysym(SDL_SCANCODE_KP_1, SDLK_KP_1), 35, 0},
        KeyCase{"keypad 8 without Num Lock is Up", keysym(SDL_SCANCODE_KP_8, SDLK_KP_8), 38, 0},
        KeyCase{"keypad point", keysym(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM), 110, '.'},
        KeyCase{"keypad plus", keysym(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS), 107, '+'},
        KeyCase{"left Shift", keysym(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), 16, 0},
        KeyCase{"right Shift", keysym(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT), 16, 0},
        KeyCase{"left Ctrl", keysym(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL), 17, 0},
        KeyCase{"Num Lock", keysym(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR), 144, 0},
        KeyCase{"Backspace", keysym(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), 8, 0},
        KeyCase{"Enter", keysym(SDL_SCANCODE_RETURN, SDLK_RETURN), 13, '\r'},
        KeyCase{"Space", keysym(SDL_SCANCODE_SPACE, SDLK_SPACE), 32, ' '},
        KeyCase{"Escape", keysym(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), 27, 0},
        KeyCase{"F12", keysym(SDL_SCANCODE_F12, SDLK_F12), 123, 0},
        KeyCase{"left arrow", keysym(SDL_SCANCODE_LEFT, SDLK_LEFT), 37, 0},
        KeyCase{"semicolon", keysym(SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON), 186, ';'},
        KeyCase{"Shift+semicolon", keysym(SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_LSHIFT), 186,
                ':'},
        KeyCase{"comma", keysym(SDL_SCANCODE_COMMA, SDLK_COMMA), 188, ','},
        KeyCase{"minus", keysym(SDL_SCANCODE_MINUS, SDLK_MINUS), 189, '-'},
        KeyCase{"period", keysym(SDL_SCANCODE_PERIOD, SDLK_PERIOD), 190, '.'},
        KeyCase{"slash", keysym(SDL_SCANCODE_SLASH, SDLK_SLASH), 191, '/'},
        KeyCase{"apostrophe", keysym(SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE), 222, '\''},
        KeyCase{"Ctrl+c types nothing", keysym(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), 67, 0},
        KeyCase{"a key the app has no code for", keysym(SDL_SCANCODE_MUTE, SDLK_MUTE), 0, 0}),
    tonvika::testing::NamedByWhat());

// One flag stands for a modifier whichever side is held: here right Shift sets shift, though the
// table mostly uses the left one.
TEST(KeyMapping, ReportsTheModifiersHeld) {
  rt::KeyEvent e = rt::sdl::toKeyEvent(keysym(SDL_SCANCODE_R, SDLK_r, KMOD_LCTRL | KMOD_RSHIFT));
  EXPECT_TRUE(e.ctrl);
  EXPECT_TRUE(e.shift);
  // The same key with an empty mask must give both flags as false.
  e = rt::sdl::toKeyEvent(keysym(SDL_SCANCODE_R, SDLK_r));
  EXPECT_FALSE(e.ctrl);
  EXPECT_FALSE(e.shift);
}

}  // namespace
