// The artwork library: named symbols built from assets/art/.
//
// Every assets/art/symbols/*.json file holds an array of symbol definitions:
//
//   { "name": "check_server_mc", "width": 1080, "height": 1920, "frames": 1,
//     "children": [ CHILD, ... ] }
//
// A CHILD is placed at "x", "y" (design units of the symbol) and carries a "name" (optional):
//   { "type": "picture", "svg": "shell/server.svg", "width": W, "height": H }
//   { "type": "rect", "width": W, "height": H, "color": "#334B65", "alpha": 1, "radius": 0 }
//   { "type": "circle", "radius": R, "color": "#FF0000" }        (x, y: the centre)
//   { "type": "text", "width": W, "height": H, "text": "...", "font": "Arial", "size": 40,
//     "color": "#FFFFFF", "bold": false, "align": "left|center|right|justify",
//     "multiline": false, "wordWrap": false, "autoSize": false, "editable": false }
//   { "type": "symbol", "symbol": "other_symbol_name", "scaleX": 1, "scaleY": 1 }
// Any child may also have "visible": false, "mouseEnabled": false, "mouseChildren": false,
// "frames": [first, last] (shown only on those frames of the symbol) and
// "keys": [ {"frame": F, "x": X, "y": Y, "alpha": A}, ... ] (placed along those frames).
// A symbol with "frames" > 1 is a MovieClip stopped at frame 1; "picture 1 / picture 2"
// states are children shown on frame 1 or frame 2 only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "runtime/display/display.h"
#include "runtime/text/text.h"

namespace rt {

class ArtLibrary {
 public:
  // Reads every manifest under artDir/symbols; throws std::runtime_error naming the file on a
  // malformed manifest (a build fault, found by the tests).
  ArtLibrary(std::string artDir, TextEnginePtr engine);
  ~ArtLibrary();

  bool has(const std::string& symbol) const;
  // A new tree for the symbol: a MovieClip (always, so that frames work the same for all).
  // Throws std::out_of_range for an unknown symbol.
  std::shared_ptr<MovieClip> make(const std::string& symbol) const;
  const std::string& artDir() const { return artDir_; }
  const TextEnginePtr& textEngine() const { return engine_; }

 private:
  struct Definitions;
  std::string artDir_;
  TextEnginePtr engine_;
  std::unique_ptr<Definitions> defs_;
};

}  // namespace rt
