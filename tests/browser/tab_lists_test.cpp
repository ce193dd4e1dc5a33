// browser/tab_lists: what the three tab lists' items show.
// The demo server's records, dates, the new markers, and scrolling a built list by finger and
// wheel.
#include <gtest/gtest.h>

#include "tests/browser/browser_fixture.h"
#include "tests/support/test_names.h"

namespace tonvika::testing {
namespace {

// One row of the date table: data is the text handed to dayMonthYear, and shown is the exact text
// it must give back.
struct DateCase {
  const char* what;
  const char* data;
  const char* shown;
};

class DayMonthYear : public ::testing::TestWithParam<DateCase> {};

// The parts around the hyphens come back in reverse order, joined by slashes, and are not read as
// numbers: "2015-03-07" keeps its zeros as "07/03/2015", and "2015-3-7" gains none.
TEST_P(DayMonthYear, ReversesThePartsAndKeepsTheirDigits) {
  EXPECT_EQ(dayMonthYear(GetParam().data), GetParam().shown);
}

// The last two rows fix what happens to incomplete dates: a missing day leaves month and year with
// a single slash, and an empty text stays empty.
INSTANTIATE_TEST_SUITE_P(Dates, DayMonthYear,
                         ::testing::Values(DateCase{"LeadingZeros", "2015-03-07", "07/03/2015"},
                                           DateCase{"NoLeadingZeros", "2015-3-7", "7/3/2015"},
                                           DateCase{"TwoParts", "2015-3", "3/2015"},
                                           DateCase{"Empty", "", ""}),
                         NamedByWhat());

class TabListsTest : public ListScreenFixture {
 protected:
  // The name must exist inside the item, because the result is dereferenced at once. A child of
  // another type makes the reference cast throw std::bad_cast, which fails the test.
  rt::TextField& field(rt::MovieClip& item, const char* name) {
    return dynamic_cast<rt::TextField&>(*item.findByName(name));
  }
  // An item counts as marked when its listas_video_seta child carries a glow. The child has to be
  // there in unmarked items too; only the filter tells them apart.
  bool marked(VideoList& list, std::size_t i) {
    return list.item(i)->findByName("listas_video_seta")->glow().has_value();
  }
};

// The expected texts and counts are those of the demo server's own JSON files, so an edit to those
// files has to be matched here.
TEST_F(TabListsTest, TheDemoServersListsFillTheirItems) {
  build();
  answerList(kVideoRequest, demoContent("dados/videos.json"));
  answerList(kTestimonialRequest, demoContent("dados/depoimentos.json"));
  answerList(kPackRequest, demoContent("dados/packs.json"));
  VideoList& videos = screen().videos();
  // The first check compares the items with the records parsed, the second with the file's known
  // length. Both stop the test, since the lines below index into the list.
  ASSERT_EQ(videos.builtCount(), videos.records().size());
  ASSERT_EQ(videos.builtCount(), 8u);
  EXPECT_EQ(field(*videos.item(0), "listas_video_tit").text(), "Aquecimento vocal em 5 minutos");
  EXPECT_EQ(field(*videos.item(0), "listas_video_desc").text(), "Prepare a voz antes de cantar");
  EXPECT_EQ(field(*videos.item(0), "listas_video_dt").text(), "21/12/2026");
  VideoList& testimonials = screen().testimonials();
  ASSERT_EQ(testimonials.builtCount(), 4u);
  EXPECT_EQ(field(*testimonials.item(0), "listas_video_tit").text(), "Ana Paula, 34 anos");
  // Looks for the picture's request anywhere among those issued, as its place among the list
  // requests does not matter. Only the asking is checked, not the picture's arrival.
  EXPECT_NE(harness.http().requests().end(),
            std::find_if(harness.http().requests().begin(), harness.http().requests().end(),
                         [](const auto& r) {
                           return r.url == std::string(kServer) +
                                               "mobile/listas/depoimentos/imagens/ana_paula.jpg";
                         }));
  PackList& packs = screen().packs();
  ASSERT_EQ(packs.builtCount(), 3u);
  EXPECT_EQ(field(*packs.item(1), "listas_exercicio_comprados_tit").text(), "Pack Intermediário");
  EXPECT_EQ(field(*packs.item(1), "listas_exercicio_comprados_desc").text(),
            "Ressonância, extensão vocal e vibrato");
  EXPECT_EQ(state.ref_Drag_transmissoes, 1);
  EXPECT_EQ(state.ref_Drag_exercicios_comprados, 1);
}

TEST_F(TabListsTest, NoItemIsNewOnTheFirstStart) {
  // Set before build(), so the items are compared with this value from the start.
  state.cookie_dt_ultimo_acesso = "";
  build();
  answerList(kVideoRequest, demoContent("dados/videos.json"));
  // Covers however many items were built; the demo list test above is what fixes their number.
  for (std::size_t i = 0; i < screen().videos().builtCount(); ++i)
    EXPECT_FALSE(marked(screen().videos(), i)) << i;
}

TEST_F(TabListsTest, ItemsAfterThePreviousStartCarryTheMarker) {
  state.cookie_dt_ultimo_acesso = "2026-12-17";
  build();
  // The dates differ in more than one part, so comparing a single part would fail. 2026-11-30 has
  // a later day than the 17th but an earlier month, and 2027-1-2 has a smaller month and day but a
  // later year.
  answerList(
      kVideoRequest,
      R"([{"data":"2026-12-21"},{"data":"2026-12-17"},{"data":"2026-11-30"},{"data":"2027-1-2"}])");
  // The testimonials are held against the same stored date: the 18th is one day later and marked,
  // the 1st is earlier and not.
  answerList(kTestimonialRequest, R"([{"data":"2026-12-18"},{"data":"2026-12-1"}])");
  VideoList& videos = screen().videos();
  EXPECT_TRUE(marked(videos, 0));
  EXPECT_FALSE(marked(videos, 1));  // the same day is not later
  EXPECT_FALSE(marked(videos, 2));
  EXPECT_TRUE(marked(videos, 3));
  EXPECT_TRUE(marked(screen().testimonials(), 0));
  EXPECT_FALSE(marked(screen().testimonials(), 1));
  // The leading star unwraps the optional glow, not the item. The look is checked in full on this
  // one item; the other marked items are only checked for having a glow.
  const rt::GlowFilter glow = *videos.item(0)->findByName("listas_video_seta")->glow();
  EXPECT_EQ(glow.color, 0x00CCFFu);
  EXPECT_DOUBLE_EQ(glow.alpha, 0.6);
  EXPECT_DOUBLE_EQ(glow.blurX, 2);
  EXPECT_DOUBLE_EQ(glow.strength, 5);
  EXPECT_EQ(glow.quality, 15);
}

// A video list longer than its visible area, scrolled as a user would.
class ScrollingTest : public ListScreenFixture {
 protected:
  // Each test starts from twenty built videos at the top of the list, with nothing scrolled yet.
  ScrollingTest() {
    build();
    answerList(kVideoRequest, videoAnswer(20));
  }
  rt::TouchScroller& scroller() { return *screen().videos().scroller(); }
  double contentHeight() { return screen().videos().itemContainer().height(); }
  // The stage is 1920 high, and what the three bars leave is the list's window. The furthest
  // scroll position is the content height less this: with 1400 visible and 3000 of content it
  // would be 1600.
  double visibleHeight() {
    return 1920 - get("top_videos_mc").height() - get("data_videos_mc").height() -
           get("menu_botoes_mc").height();
  }
};

TEST_F(ScrollingTest, ADragMovesTheListWithTheFinger) {
  ASSERT_EQ(scroller().scrollPosition(), 0);
  rt::Point start = rt::centreOnStage(*screen().videos().item(1));
  harness.touchDownAt(start.x, start.y);
  // Ten moves of 30 pixels, one per frame at 60 frames a second, carry the finger 300 pixels up,
  // and the scroll position should rise by about as much. It is read before the finger lifts, so
  // that no glide after the release is counted.
  for (int step = 1; step <= 10; ++step) {
    harness.touchMoveTo(start.x, start.y - 30 * step);
    harness.advance(1000.0 / 60);
  }
  EXPECT_NEAR(scroller().scrollPosition(), 300, 10);
  harness.touchUpAt(start.x, start.y - 300);
}

TEST_F(ScrollingTest, AFlingGlidesOnAndComesToRestWithinTheList) {
  dragAt(540, 1200, -600, 100);
  // Taken straight after the release, so that any further rise must come from the glide and not
  // from the drag.
  double released = scroller().scrollPosition();
  harness.advance(200);
  EXPECT_GT(scroller().scrollPosition(), released);  // glides on after the finger has left
  EXPECT_TRUE(scroller().moving());
  harness.advance(5000);
  EXPECT_FALSE(scroller().moving());
  EXPECT_GE(scroller().scrollPosition(), 0);
  // The list may not rest beyond the point where its last item meets the foot of the window; the
  // small allowance is for rounding.
  EXPECT_LE(scroller().scrollPosition(), contentHeight() - visibleHeight() + 1e-6);

  dragAt(540, 400, 1200, 100);  // far past the top
  harness.advance(5000);
  // Exactly 0, not merely near it: a pull beyond the top has to be undone completely.
  EXPECT_EQ(scroller().scrollPosition(), 0);
}

TEST_F(ScrollingTest, TheWheelScrollsTheList) {
  rt::Point centre = rt::centreOnStage(*screen().videos().item(2));
  harness.wheel(centre.x, centre.y, 3);
  // Time for the wheel's movement to take effect. The test fixes the direction, a positive count
  // moving away from the top, and leaves the distance open.
  harness.advance(1000);
  EXPECT_GT(scroller().scrollPosition(), 0);
}

TEST_F(ScrollingTest, TheListKeepsItsPlaceWhileAnotherTabIsShown) {
  dragAt(540, 1200, -400, 300);
  // The glide must be over before the position is noted, or the exact comparison at the end would
  // be against a moving list.
  harness.advance(3000);
  double position = scroller().scrollPosition();
  // At 0 the test would prove nothing, since a list put back to its top would pass as well.
  ASSERT_GT(position, 0);
  harness.touchDown("listas_mc/menu_bt_transmissoes_mc");
  harness.advance(1000);
  harness.touchDown("listas_mc/menu_bt_videos_mc");
  harness.advance(1000);
  EXPECT_EQ(scroller().scrollPosition(), position);
  // Still the one request from the constructor, so coming back to the tab did not ask the server
  // again.
  EXPECT_EQ(requestsTo(kVideoRequest), 1u);
}

}  // namespace
}  // namespace tonvika::testing
