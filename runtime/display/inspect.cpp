/*
 * Looks up elements by path, plays a whole finger drag on a Stage, and turns a subtree into JSON.
 * The dump only reads the tree, but drag sends touches that run listeners, which may change it.
 * The pointer findPath returns is not owned, so it must not be kept past the element's life.
 */
#include "runtime/display/inspect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/time/time.h"

namespace rt {

DisplayObject* findPath(DisplayObject& root, std::string_view path) {
  DisplayObject* current = &root;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Leading, doubled and trailing slashes give empty steps, so "/a//b/" finds the same as "a/b".
    if (step.empty()) continue;
    // Only a Sprite can be searched: a path that goes on below anything else ends in nullptr.
    auto* container = dynamic_cast<Sprite*>(current);
    current = container ? container->findDescendant(step) : nullptr;
    if (!current) return nullptr;
  }
  return current;
}

Point centreOnStage(const DisplayObject& object) {
  Rect b = object.boundsIn(nullptr);
  return {b.x + b.width / 2, b.y + b.height / 2};
}

void drag(Stage& stage, Point from, Point by, double ms,
          const std::function<void(double)>& runFor) {
  // Rounded up so that no step lasts longer than a frame: at 60 frames a second, 40 ms gives 2.4,
  // so 3 steps. At least one step keeps the divisions below valid when ms is 0.
  const int steps = std::max(1, static_cast<int>(std::ceil(ms * Scheduler::kFrameRate / 1000)));
  Point at = from;
  stage.touchDown(from);
  for (int i = 1; i <= steps; ++i) {
    runFor(ms / steps);
    double done = static_cast<double>(i) / steps;
    // Counted from the start rather than from the last position, so rounding does not add up over
    // the steps.
    at = {from.x + by.x * done, from.y + by.y * done};
    stage.touchMove(at);
  }
  stage.touchUp(at);
}

namespace {

std::string hexColour(Color c) {
  char text[8];
  // The mask keeps six digits at most, which with "#" and the closing zero fill the eight bytes
  // exactly.
  std::snprintf(text, sizeof text, "#%06X", c & 0xFFFFFFu);
  return text;
}

nlohmann::json fills(const Shape& shape) {
  nlohmann::json out = nlohmann::json::array();
  for (const Shape::Primitive& p : shape.primitives())
    out.push_back({{"x", p.rect.x},
                   {"y", p.rect.y},
                   {"width", p.rect.width},
                   {"height", p.rect.height},
                   {"color", hexColour(p.color)}});
  return out;
}

}  // namespace

nlohmann::json dumpTree(const DisplayObject& object) {
  Point global = object.localToGlobal({0, 0});
  nlohmann::json j = {
      {"name", object.name()},
      {"x", object.x()},
      {"y", object.y()},
      {"globalX", global.x},
      {"globalY", global.y},
      {"width", object.width()},
      {"height", object.height()},
      {"visible", object.visible()},
      {"onStage", object.onStage()},
      {"alpha", object.alpha()},
      {"glow", object.glow().has_value()},
  };
  // These tests are not exclusive: an object gets the keys of each type it matches.
  if (auto* clip = dynamic_cast<const MovieClip*>(&object)) j["frame"] = clip->currentFrame();
  if (auto* shape = dynamic_cast<const Shape*>(&object)) j["fills"] = fills(*shape);
  if (auto* field = dynamic_cast<const TextField*>(&object)) j["text"] = field->text();
  if (auto* sprite = dynamic_cast<const Sprite*>(&object)) {
    nlohmann::json children = nlohmann::json::array();
    for (const auto& child : sprite->children()) children.push_back(dumpTree(*child));
    j["children"] = std::move(children);
  }
  return j;
}

}  // namespace rt
