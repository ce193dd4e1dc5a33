// runtime/display/child_index: the children of a long row or column found by position, checked
// against a test of every child.
#include "runtime/display/child_index.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rt {
namespace {

using Boxes = std::vector<std::optional<Rect>>;

// A column of `count` rows `height` tall, one every `step`.
Boxes column(int count, double step, double height) {
  Boxes boxes;
  for (int i = 0; i < count; ++i) boxes.push_back(Rect{0, i * step, 100, height});
  return boxes;
}

bool meetsWithEdges(const Rect& box, const Rect& area) {
  return !box.empty() && box.x <= area.right() && area.x <= box.right() && box.y <= area.bottom() &&
         area.y <= box.bottom();
}

// Every box that meets the area lies in the span.
void expectHoldsEveryMeetingBox(const Boxes& boxes, const Rect& area, const std::string& what) {
  const ChildIndex::Span span = ChildIndex(boxes).near(area);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (!boxes[i] || !meetsWithEdges(*boxes[i], area)) continue;
    EXPECT_TRUE(i >= span.first && i < span.last)
        << what << ": child " << i << " meets the area, span " << span.first << ".." << span.last;
  }
}

TEST(ChildIndex, FindsTheRowsOfAColumnThatMeetAnArea) {
  struct Case {
    const char* what;
    Boxes boxes;
    Rect area;
    std::size_t first, last;
  };
  Boxes withHidden = column(100, 20, 18);
  withHidden[50].reset();
  withHidden[51] = Rect{0, 1020, 0, 0};  // shows nothing
  Boxes withTall = column(100, 20, 18);
  withTall[10] = Rect{0, 200, 100, 700};  // reaches down to row 44
  Boxes row;
  for (int i = 0; i < 50; ++i) row.push_back(Rect{i * 30.0, 0, 28, 40});
  const std::vector<Case> cases = {
      {"rows wholly inside", column(100, 20, 18), {0, 419, 100, 80}, 21, 25},
      {"a row half inside at each edge", column(100, 20, 18), {0, 410, 100, 100}, 20, 26},
      {"rows touching the area's edges", column(100, 20, 18), {0, 418, 100, 62}, 20, 25},
      {"the area in the gap between two rows", column(100, 20, 18), {0, 418.5, 100, 1}, 21, 21},
      {"before the first row", column(100, 20, 18), {0, -300, 100, 100}, 0, 0},
      {"past the last row", column(100, 20, 18), {0, 5000, 100, 100}, 0, 0},
      {"an area taller than the column", column(100, 20, 18), {0, -10, 100, 5000}, 0, 100},
      {"hidden rows in the area", withHidden, {0, 990, 100, 60}, 49, 53},
      {"a row taller than the area above it", withTall, {0, 850, 100, 20}, 10, 44},
      {"a row of boxes side by side", row, {95, 0, 50, 40}, 3, 5},
  };
  for (const Case& c : cases) {
    const ChildIndex::Span span = ChildIndex(c.boxes).near(c.area);
    if (span.first == span.last) {
      EXPECT_EQ(c.first, c.last) << c.what << ": nothing found";
    } else {
      EXPECT_EQ(span.first, c.first) << c.what;
      EXPECT_EQ(span.last, c.last) << c.what;
    }
    expectHoldsEveryMeetingBox(c.boxes, c.area, c.what);
  }
}

TEST(ChildIndex, BoxesInNoOrderGiveEveryChild) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Boxes boxes;
    Rect area;
  };
  Boxes shuffled = column(40, 20, 18);
  std::swap(shuffled[3], shuffled[30]);
  Boxes diagonalBack;  // neither down nor across in order
  for (int i = 0; i < 40; ++i)
    diagonalBack.push_back(Rect{(i % 2) * 500.0, (i % 3) * 500.0, 10, 10});
  Boxes atNowhere = column(40, 20, 18);
  atNowhere[7] = Rect{0, nan, 100, 18};
  const std::vector<Case> cases = {
      {"one row out of its place", shuffled, {0, 60, 100, 10}},
      {"boxes back and forth", diagonalBack, {0, 0, 20, 20}},
      {"a box at no number", atNowhere, {0, 100, 100, 10}},
      {"an area at no number", column(40, 20, 18), {0, nan, 100, 10}},
  };
  for (const Case& c : cases) {
    const ChildIndex::Span span = ChildIndex(c.boxes).near(c.area);
    EXPECT_EQ(span.first, 0u) << c.what;
    EXPECT_EQ(span.last, c.boxes.size()) << c.what;
  }
}

// Rows of every height and gap, some hidden, scanned by areas of every size: nothing that
// meets an area is ever left out.
TEST(ChildIndex, NeverLeavesOutARowThatMeetsTheArea) {
  Boxes boxes;
  double y = 0;
  for (int i = 0; i < 300; ++i) {
    const double height = (i * 37) % 11 == 0 ? 240 : 3 + (i * 13) % 29;
    if (i % 17 == 5)
      boxes.emplace_back();
    else
      boxes.push_back(Rect{double((i * 7) % 40), y, 60, height});
    y += (i * 5) % 23;  // sometimes none: rows side by side at one top
  }
  for (double top = -50; top < y + 50; top += 7.25)
    for (double height : {0.0, 1.0, 19.5, 130.0})
      expectHoldsEveryMeetingBox(
          boxes, {0, top, 100, height},
          "area at " + std::to_string(top) + " of " + std::to_string(height));
}

}  // namespace
}  // namespace rt
