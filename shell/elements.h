// Named elements of a screen's artwork. A missing element is a fault of the artwork, found by
// the tests, so it throws.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/art/art_library.h"
#include "runtime/display/display.h"

namespace tonvika {

template <class T = rt::DisplayObject>
T& element(rt::DisplayObject& root, std::string_view name) {
  auto* found = dynamic_cast<T*>(root.findByName(name));
  if (!found) throw std::logic_error("artwork has no element " + std::string(name));
  return *found;
}

template <class T = rt::DisplayObject>
std::shared_ptr<T> elementPtr(rt::DisplayObject& root, std::string_view name) {
  return std::static_pointer_cast<T>(element<T>(root, name).self());
}

// A button drawn as two pictures: the first shows it off (idle, closed), the second on
// (selected, playing, open).
inline constexpr int kOffPicture = 1;
inline constexpr int kOnPicture = 2;
constexpr int pictureFor(bool on) { return on ? kOnPicture : kOffPicture; }

// A plain container, named as the screen looks it up.
inline std::shared_ptr<rt::Sprite> namedSprite(const std::string& name) {
  auto sprite = std::make_shared<rt::Sprite>();
  sprite->setName(name);
  return sprite;
}

// A new tree of the artwork's symbol, named as the screen looks it up.
inline std::shared_ptr<rt::MovieClip> makeNamed(const rt::ArtLibrary& art,
                                                const std::string& symbol,
                                                const std::string& name) {
  auto clip = art.make(symbol);
  clip->setName(name);
  return clip;
}

}  // namespace tonvika
