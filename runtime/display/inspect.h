// Looking into a display tree from outside: elements by path, where a touch on them lands,
// a finger's drag, and what they show as JSON. Used by the test harness and the app's scripted
// runs.
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime/display/display.h"
#include "runtime/display/stage.h"

namespace rt {

// A path is element names joined by "/"; each step is the first descendant of the previous
// element (the root for the first step) with that name, depth-first in stacking order. The
// empty path is the root itself. nullptr when a step finds nothing.
DisplayObject* findPath(DisplayObject& root, std::string_view path);

// Where a finger touching the element lands: the centre of its bounds, in stage pixels.
Point centreOnStage(const DisplayObject& object);

// A finger put down at `from`, moved by `by` over `ms` milliseconds in steps of one display
// refresh (at most), and lifted where it ended. `runFor(stepMs)` runs the app before each step.
void drag(Stage& stage, Point from, Point by, double ms, const std::function<void(double)>& runFor);

// The element and its subtree: name, x, y, globalX, globalY, width, height, visible,
// onStage, alpha, glow (whether it carries a glow filter), frame (movie clips), text (text
// fields), fills (shapes: each filled rectangle, rounded one or circle's box in the shape's
// own coordinates, with its colour as "#RRGGBB") and children (containers).
nlohmann::json dumpTree(const DisplayObject& object);

}  // namespace rt
