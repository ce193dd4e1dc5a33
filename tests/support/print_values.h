// How GoogleTest shows the app's enumerations: by name, in failure messages and wherever else it
// prints a value. Each printer is declared in the namespace of its type, where GoogleTest finds
// it by argument-dependent lookup. tests/CMakeLists.txt includes this header ahead of every
// test source, so that no two files of one program print a type differently.
#pragma once

#include <iosfwd>

#include "runtime/device/screen_rotation.h"
#include "runtime/display/display.h"
#include "runtime/display/events.h"
#include "runtime/headless/fake_http.h"
#include "runtime/sdl/ttf_text.h"
#include "runtime/text/text.h"

#include "net/api.h"

#include "piano/key_table.h"

#include "app/root.h"

namespace rt {
void PrintTo(Orientation value, std::ostream* out);
void PrintTo(EventType value, std::ostream* out);
void PrintTo(Property value, std::ostream* out);
void PrintTo(TextAlign value, std::ostream* out);
}  // namespace rt

namespace rt::headless {
void PrintTo(RecordedRequest::State value, std::ostream* out);
}  // namespace rt::headless

namespace rt::sdl {
void PrintTo(FontRole value, std::ostream* out);
}  // namespace rt::sdl

namespace tonvika {
void PrintTo(KeyColour value, std::ostream* out);
void PrintTo(Root::Step value, std::ostream* out);
}  // namespace tonvika

namespace tonvika::net {
void PrintTo(ListStatus value, std::ostream* out);
}  // namespace tonvika::net
