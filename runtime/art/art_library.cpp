/*
 * Turns JSON symbol manifests into display trees. The constructor reads every .json file in the
 * symbols directory into definitions keyed by symbol name, then checks that each placed symbol
 * exists. After that the definitions are only read: make() looks a name up and builds a fresh tree
 * from it, recursing wherever a child is itself a symbol. Parsing faults surface while the library
 * is constructed, but a symbol that contains itself is only caught when it is built.
 */
#include "runtime/art/art_library.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace rt {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Symbols that place themselves, directly or not, would never end.
constexpr int kMaxNesting = 32;

enum class ChildType { Picture, Rect, Circle, Text, Symbol };

// One flat record serves all child types. Fields that a type does not use keep their defaults, and
// buildChild() picks the ones that matter.
struct ChildDef {
  ChildType type = ChildType::Rect;
  std::string name;
  double x = 0, y = 0, width = 0, height = 0, radius = 0, alpha = 1, scaleX = 1, scaleY = 1;
  Color color = 0;
  std::string svg, symbol, text;
  TextFormat format;
  bool multiline = false, wordWrap = false, autoSize = false, editable = false;
  bool visible = true, mouseEnabled = true, mouseChildren = true;
  // The huge last frame leaves the range open, so a child with "keys" but no "frames" gets a track
  // from frame 1 onwards.
  int firstFrame = 1, lastFrame = 1 << 30;
  bool hasFrames = false;
  std::vector<MovieClip::Key> keys;
};

struct SymbolDef {
  std::string name;
  double width = 0, height = 0;
  int frames = 1;
  std::vector<ChildDef> children;
};

// Accepts exactly "#" and six hex digits, so "#334B65" becomes 0x334B65. The used count catches a
// bad digit in the middle: in "#12G456" stoul stops after two characters, and 2 is not 6.
Color parseColor(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') throw std::runtime_error("bad colour \"" + text + "\"");
  std::size_t used = 0;
  Color c = static_cast<Color>(std::stoul(text.substr(1), &used, 16));
  if (used != 6) throw std::runtime_error("bad colour \"" + text + "\"");
  return c;
}

TextAlign parseAlign(const std::string& text) {
  if (text == "left") return TextAlign::Left;
  if (text == "center") return TextAlign::Center;
  if (text == "right") return TextAlign::Right;
  if (text == "justify") return TextAlign::Justify;
  throw std::runtime_error("bad align \"" + text + "\"");
}

ChildType parseType(const std::string& text) {
  if (text == "picture") return ChildType::Picture;
  if (text == "rect") return ChildType::Rect;
  if (text == "circle") return ChildType::Circle;
  if (text == "text") return ChildType::Text;
  if (text == "symbol") return ChildType::Symbol;
  throw std::runtime_error("unknown child type \"" + text + "\"");
}

void readText(const json& j, ChildDef& c) {
  c.text = j.value("text", "");
  c.format.font = j.value("font", "Arial");
  c.format.size = j.value("size", 24.0);
  c.format.color = parseColor(j.value("color", "#000000"));
  c.format.bold = j.value("bold", false);
  c.format.align = parseAlign(j.value("align", "left"));
  c.format.leading = j.value("leading", 0.0);
  c.multiline = j.value("multiline", false);
  c.wordWrap = j.value("wordWrap", false);
  c.autoSize = j.value("autoSize", false);
  c.editable = j.value("editable", false);
}

// Must run after x and y have been read, because a key without its own position takes the child's.
// With x = 100, the key {"frame": 5, "y": 20} lands at (100, 20) with alpha 1.
void readFrames(const json& j, ChildDef& c) {
  if (j.contains("frames")) {
    const json& f = j.at("frames");
    if (!f.is_array() || f.size() != 2)
      throw std::runtime_error("\"frames\" must be [first, last]");
    c.firstFrame = f[0].get<int>();
    c.lastFrame = f[1].get<int>();
    c.hasFrames = true;
  }
  for (const json& k : j.value("keys", json::array())) {
    c.keys.push_back(
        {k.at("frame").get<int>(), k.value("x", c.x), k.value("y", c.y), k.value("alpha", 1.0)});
  }
}

ChildDef readChild(const json& j) {
  ChildDef c;
  c.type = parseType(j.at("type").get<std::string>());
  c.name = j.value("name", "");
  c.x = j.value("x", 0.0);
  c.y = j.value("y", 0.0);
  c.width = j.value("width", 0.0);
  c.height = j.value("height", 0.0);
  c.radius = j.value("radius", 0.0);
  c.alpha = j.value("alpha", 1.0);
  c.scaleX = j.value("scaleX", 1.0);
  c.scaleY = j.value("scaleY", 1.0);
  c.visible = j.value("visible", true);
  c.mouseEnabled = j.value("mouseEnabled", true);
  c.mouseChildren = j.value("mouseChildren", true);
  if (c.type == ChildType::Rect || c.type == ChildType::Circle) {
    c.color = parseColor(j.value("color", "#000000"));
  }
  // A picture without "svg", or a symbol child without "symbol", throws here through at(). Most
  // other properties fall back to a default.
  if (c.type == ChildType::Picture) c.svg = j.at("svg").get<std::string>();
  if (c.type == ChildType::Symbol) c.symbol = j.at("symbol").get<std::string>();
  if (c.type == ChildType::Text) readText(j, c);
  readFrames(j, c);
  return c;
}

SymbolDef readSymbol(const json& j) {
  SymbolDef s;
  s.name = j.at("name").get<std::string>();
  s.width = j.value("width", 0.0);
  s.height = j.value("height", 0.0);
  s.frames = j.value("frames", 1);
  for (const json& child : j.value("children", json::array()))
    s.children.push_back(readChild(child));
  return s;
}

// Whatever goes wrong inside, whether a JSON error, a missing property or a bad colour, is
// rethrown as one runtime_error that names the file.
std::vector<SymbolDef> readManifest(const fs::path& file) {
  try {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot be read");
    json doc = json::parse(in);
    if (!doc.is_array()) throw std::runtime_error("not an array of symbols");
    std::vector<SymbolDef> symbols;
    for (const json& s : doc) symbols.push_back(readSymbol(s));
    return symbols;
  } catch (const std::exception& e) {
    throw std::runtime_error("artwork manifest " + file.string() + ": " + e.what());
  }
}

}  // namespace

struct ArtLibrary::Definitions {
  std::map<std::string, SymbolDef> symbols;
  TextEnginePtr engine;

  std::shared_ptr<MovieClip> build(const std::string& name, int depth) const;
  void checkReferences() const;
  DisplayObjectPtr buildChild(const ChildDef& c, int depth) const;
};

// Makes the object and sets only what is particular to its type. Name, position, visibility and
// mouse flags are left to build(), which applies them to all types alike.
DisplayObjectPtr ArtLibrary::Definitions::buildChild(const ChildDef& c, int depth) const {
  switch (c.type) {
    case ChildType::Picture: {
      auto bitmap = std::make_shared<Bitmap>();
      bitmap->setVector(c.svg, c.width, c.height);
      bitmap->setSmoothing(true);
      return bitmap;
    }
    case ChildType::Rect: {
      auto shape = std::make_shared<Shape>();
      if (c.radius > 0) {
        shape->fillRoundRect({0, 0, c.width, c.height}, c.radius, c.color, c.alpha);
      } else {
        shape->fillRect({0, 0, c.width, c.height}, c.color, c.alpha);
      }
      return shape;
    }
    case ChildType::Circle: {
      auto shape = std::make_shared<Shape>();
      shape->fillCircle({0, 0}, c.radius, c.color, c.alpha);
      return shape;
    }
    case ChildType::Text: {
      auto field = std::make_shared<TextField>(engine);
      field->setFormat(c.format);
      field->setBox(c.width, c.height);
      field->setMultiline(c.multiline);
      field->setWordWrap(c.wordWrap);
      field->setAutoSize(c.autoSize);
      field->setEditable(c.editable);
      field->setText(c.text);
      return field;
    }
    case ChildType::Symbol: {
      // Only this case deepens the nesting, and build() stops the recursion once the depth passes
      // kMaxNesting.
      auto clip = build(c.symbol, depth + 1);
      clip->setScaleX(c.scaleX);
      clip->setScaleY(c.scaleY);
      return clip;
    }
  }
  // Every enumerator returns above; this only gives the function a value after the switch.
  return nullptr;
}

// Called with depth 0 by make() and one more for each nested symbol. A symbol that places itself
// is built at depths 0 to 32 and throws at 33.
std::shared_ptr<MovieClip> ArtLibrary::Definitions::build(const std::string& name,
                                                          int depth) const {
  if (depth > kMaxNesting) throw std::runtime_error("artwork symbol " + name + " nests too deep");
  auto found = symbols.find(name);
  if (found == symbols.end()) throw std::out_of_range("no artwork symbol " + name);
  const SymbolDef& def = found->second;
  auto clip = std::make_shared<MovieClip>();
  // For a nested symbol this name is temporary: the outer build() then sets the child's own name,
  // which is empty if the manifest gives none.
  clip->setName(def.name);
  clip->setTotalFrames(def.frames);
  for (const ChildDef& c : def.children) {
    DisplayObjectPtr child = buildChild(c, depth);
    child->setName(c.name);
    child->setX(c.x);
    child->setY(c.y);
    child->setVisible(c.visible);
    child->setMouseEnabled(c.mouseEnabled);
    // Only a Sprite has the mouseChildren setting, so other objects are passed over.
    if (auto* sprite = dynamic_cast<Sprite*>(child.get()))
      sprite->setMouseChildren(c.mouseChildren);
    clip->addChild(child);
    // A child with neither "frames" nor "keys" gets no track.
    if (c.hasFrames || !c.keys.empty()) clip->addTrack({child, c.firstFrame, c.lastFrame, c.keys});
  }
  return clip;
}

// A symbol that places an unknown symbol is a fault of the artwork: found when it is read.
void ArtLibrary::Definitions::checkReferences() const {
  // Looking one level down is enough, since each symbol placed is itself an entry of the map and
  // has its own children checked.
  for (const auto& [name, def] : symbols) {
    for (const ChildDef& c : def.children) {
      if (c.type == ChildType::Symbol && !symbols.count(c.symbol)) {
        throw std::runtime_error("artwork symbol " + name + " places unknown symbol " + c.symbol);
      }
    }
  }
}

// A missing symbols directory is no error: the library is then empty, has() returns false and
// make() throws out_of_range.
ArtLibrary::ArtLibrary(std::string artDir, TextEnginePtr engine)
    : artDir_(std::move(artDir)),
      engine_(std::move(engine)),
      defs_(std::make_unique<Definitions>()) {
  // Copied from the member, as the engine parameter was already moved from.
  defs_->engine = engine_;
  fs::path dir = fs::path(artDir_) / "symbols";
  if (!fs::is_directory(dir)) return;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Directory order is unspecified. Sorting makes a duplicate always blame the same file: if
  // a.json and b.json define one symbol, the message names b.json.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    for (SymbolDef& s : readManifest(file)) {
      // Copied first because s is moved in the next statement, while the name is still needed as
      // the key and in the error message.
      std::string name = s.name;
      if (!defs_->symbols.emplace(name, std::move(s)).second) {
        throw std::runtime_error("artwork manifest " + file.string() + ": symbol " + name +
                                 " defined twice");
      }
    }
  }
  // Waits until all files are in, so a symbol may place one that a later file defines.
  defs_->checkReferences();
}

// Defined here, where Definitions is complete, because unique_ptr must be able to delete it.
ArtLibrary::~ArtLibrary() = default;

bool ArtLibrary::has(const std::string& symbol) const { return defs_->symbols.count(symbol) > 0; }

std::shared_ptr<MovieClip> ArtLibrary::make(const std::string& symbol) const {
  return defs_->build(symbol, 0);
}

}  // namespace rt
