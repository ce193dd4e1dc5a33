// browser/page_player: the player's HTML, one iframe of the embed address whatever the id.
#include "browser/page_player.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_names.h"

namespace tonvika::testing {
namespace {

// The id here holds nothing but letters and digits, so it reaches the address unchanged, between
// the address given first and the fixed query.
TEST(PlayerHtml, IsOneIframeOfTheEmbedAddressByteForByte) {
  EXPECT_EQ(getHTML5Player("https://www.youtube.com/embed/", "Rsp7dF2kQ9a"),
            "<iframe id=\"player\" type=\"text/html\" width=\"100%\" "
            "height=\"100%\"src=\"https://www.youtube.com/"
            "embed/Rsp7dF2kQ9a?rel=0&fs=1&showinfo=1&modestbranding=0\" "
            "style=\"background:#333333;overflow:hidden;"
            "overflow-x:hidden;overflow-y:hidden;height:100%;width:100%;position:absolute;top:0px;"
            "left:0px;"
            "right:0px;bottom:0px\"> </iframe>");
}

struct IdCase {
  const char* what;
  const char* id;
  // Letters, digits, hyphen and underscore stand as they are; each other byte outside that set,
  // the dot excepted, becomes % and two upper-case hex digits. It goes by bytes, not characters: ç
  // is two bytes in UTF-8 and gives %C3%A7.
  const char* inAddress;  // what stands between "embed/" and "?rel=0"
};

class PlayerHtmlId : public ::testing::TestWithParam<IdCase> {};

// A record can add no markup, no attribute, no other address and no query to the player.
TEST_P(PlayerHtmlId, TheIdIsOnePathSegment) {
  const IdCase& c = GetParam();
  std::string html = getHTML5Player("https://www.youtube.com/embed/", c.id);
  // The id stands between two fixed ends, so finding this string proves that it ended exactly
  // where the player's own query begins.
  std::string expected =
      std::string("src=\"https://www.youtube.com/embed/") + c.inAddress + "?rel=0&fs=1";
  EXPECT_NE(html.find(expected), std::string::npos) << html;
  // The search starts at 1 to skip the iframe's own opening bracket; the next one must already
  // belong to the closing tag.
  EXPECT_EQ(html.find('<', 1), html.rfind("</iframe>"));     // no other tag
  // id, type, width, height, src and style take two quotes each, 12 in all; a quote let through
  // from the id would raise the count.
  EXPECT_EQ(std::count(html.begin(), html.end(), '"'), 12);  // six attributes, none added
}

INSTANTIATE_TEST_SUITE_P(Ids, PlayerHtmlId,
                         ::testing::Values(IdCase{"plain id", "a-Z_09", "a-Z_09"},
                                           IdCase{"quote and attribute", "x\" onload=\"alert(1)",
                                                  "x%22%20onload%3D%22alert%281%29"},
                                           IdCase{"closing tag and script", "x\"></iframe><script>",
                                                  "x%22%3E%3C%2Fiframe%3E%3Cscript%3E"},
                                           IdCase{"another path and query",
                                                  "../../evil?autoplay=1#x",
                                                  "..%2F..%2Fevil%3Fautoplay%3D1%23x"},
                                           IdCase{"ampersand", "a&b", "a%26b"},
                                           IdCase{"accented letters", "ção", "%C3%A7%C3%A3o"}),
                         NamedByWhat());

}  // namespace
}  // namespace tonvika::testing
