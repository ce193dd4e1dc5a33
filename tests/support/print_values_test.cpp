// tests/support/print_values: GoogleTest shows the app's enumerations by name.
// Each prints by its name and not as raw bytes, wherever GoogleTest shows a value.
#include "tests/support/print_values.h"

#include <vector>

#include <gtest/gtest.h>

namespace tonvika::testing {
namespace {

using ::testing::PrintToString;

TEST(ValueNames, EnumerationsPrintByName) {
  EXPECT_EQ(PrintToString(rt::Orientation::RotatedLeft), "RotatedLeft");
  EXPECT_EQ(PrintToString(rt::EventType::RollOut), "RollOut");
  EXPECT_EQ(PrintToString(rt::Property::ScaleX), "scaleX");
  EXPECT_EQ(PrintToString(rt::TextAlign::Justify), "Justify");
  EXPECT_EQ(PrintToString(rt::sdl::FontRole::Fallback), "Fallback");
  EXPECT_EQ(PrintToString(rt::headless::RecordedRequest::State::Cancelled), "Cancelled");
  EXPECT_EQ(PrintToString(net::ListStatus::NotArray), "NotArray");
  EXPECT_EQ(PrintToString(KeyColour::Black), "Black");
  EXPECT_EQ(PrintToString(Root::Step::FirstRunGate), "FirstRunGate");
  EXPECT_EQ(PrintToString(std::vector<rt::Orientation>{rt::Orientation::Upright}), "{ Upright }");
}

}  // namespace
}  // namespace tonvika::testing
