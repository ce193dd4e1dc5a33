// Names for the cases of parameterised suites, made from each case's description, so that
// test lists read "Keys/KeyMappingTable.GivesTheAppsCodeAndCharacter/ShiftQ" and stay the
// same from one build to the next.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tonvika::testing {

// "Shift+q with Caps Lock" -> "ShiftQWithCapsLock": letters and digits only, each word
// capitalised.
inline std::string caseName(std::string_view description) {
  std::string name;
  bool wordStart = true;
  for (char c : description) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    wordStart = false;
  }
  return name;
}

// The name generator for a table whose cases carry their description in `what`.
struct NamedByWhat {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return caseName(info.param.what);
  }
};

}  // namespace tonvika::testing
