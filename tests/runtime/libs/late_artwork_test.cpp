// runtime/libs/late_artwork: SVG documents opened through the artwork module, loaded ahead on a
// thread of its own or by the first document opened, drawn as librsvg draws them.
#include "runtime/libs/late_artwork.h"

#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

namespace {

const std::string kArt = std::string(TONVIKA_TEST_FIXTURES) + "/runtime/svg";

TEST(LateArtwork, DocumentsOpenedAfterTheLoadAheadDrawAtTheSizeAskedFor) {
  std::future<void> loaded = rt::libs::loadArtworkAhead();
  ASSERT_EQ(loaded.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  std::unique_ptr<rt::libs::SvgDocument> circle =
      rt::libs::openLateSvgDocument(kArt + "/white_circle.svg");
  ASSERT_TRUE(circle);
  rt::PicturePtr drawn = circle->draw(40, 30);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->width, 40);
  EXPECT_EQ(drawn->height, 30);
  EXPECT_EQ(drawn->pixels[15 * 40 + 20], 0xFFFFFFFFu);  // the middle of the white circle
  EXPECT_EQ(drawn->pixels[0] >> 24, 0u);                // a corner outside it
  EXPECT_FALSE(circle->draw(0, 10));
}

TEST(LateArtwork, AFileThatIsNoReadableSvgOpensNoDocument) {
  EXPECT_FALSE(rt::libs::openLateSvgDocument(kArt + "/no_such_file.svg"));
}

}  // namespace
