// A text engine with fixed metrics, so that layouts can be worked out by hand: every
// character (code point) is half the font size wide, a line is 1.25 sizes high.
#pragma once

#include <string_view>

#include "runtime/text/text.h"

namespace rt::testing {

class FixedTextEngine : public TextEngine {
 public:
  double measure(const TextFormat& format, std::string_view utf8) const override {
    double chars = 0;
    for (char c : utf8) {
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) chars += 1;
    }
    return chars * format.size / 2;
  }
  FontMetrics metrics(const TextFormat& format) const override {
    return {format.size, format.size / 4, format.size * 1.25};
  }
};

}  // namespace rt::testing
