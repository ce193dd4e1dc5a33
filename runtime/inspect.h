// Looking into a display tree from outside: elements by path, where a touch on them lands,
// and what they show as JSON. Used by the test harness and the app's scripted runs.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime/display.h"

namespace rt {

// A path is element names joined by "/"; each step is the first descendant of the previous
// element (the root for the first step) with that name, depth-first in stacking order. The
// empty path is the root itself. nullptr when a step finds nothing.
DisplayObject* findPath(DisplayObject& root, std::string_view path);

// Where a finger touching the element lands: the centre of its bounds, in stage pixels.
Point centreOnStage(const DisplayObject& object);

// The element and its subtree: name, x, y, globalX, globalY, width, height, visible,
// onStage, alpha, frame (movie clips), text (text fields) and children (containers).
nlohmann::json dumpTree(const DisplayObject& object);

}  // namespace rt
