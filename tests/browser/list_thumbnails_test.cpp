// browser/list_thumbnails: which thumbnails stay decoded, and how one let go comes back.
#include "browser/list_thumbnails.h"

#include <gtest/gtest.h>

#include "runtime/headless/rig/harness.h"

#include "tests/browser/browser_fixture.h"

namespace tonvika::testing {
namespace {

constexpr double kItemHeight = 300;
constexpr int kItems = 20;

// kItems items one under the other, each with its thumbnail, 300 pixels high.
class ListThumbnailsTest : public ::testing::Test {
 protected:
  void build(ListThumbnails& thumbnails) {
    for (int i = 0; i < kItems; ++i) {
      items.push_back(std::make_shared<rt::MovieClip>());
      ASSERT_TRUE(thumbnails.add(*items.back(), 4, url(i), demoPicture()));
      thumbnails.placeLast(i * kItemHeight, (i + 1) * kItemHeight);
    }
  }
  // As the frames do: on until nothing near is left to decode.
  static void keepNear(ListThumbnails& thumbnails, double top, double bottom) {
    while (thumbnails.keepNear(top, bottom)) {
    }
  }
  static std::string url(int i) { return "http://127.0.0.1:9/imagens/t" + std::to_string(i); }
  bool decoded(int i) {
    for (const auto& child : items[i]->children())
      if (auto* bitmap = dynamic_cast<rt::Bitmap*>(child.get()); bitmap && bitmap->picture())
        return true;
    return false;
  }

  rt::headless::Harness harness;
  std::vector<std::shared_ptr<rt::MovieClip>> items;
};

TEST_F(ListThumbnailsTest, OnlyTheItemsNearTheVisiblePartHoldTheirPictures) {
  ListThumbnails thumbnails(harness.runtime());
  build(thumbnails);
  const double fullHeight = items[0]->height();
  // Items 10 to 12 show; one visible height above and below stays decoded too.
  keepNear(thumbnails, 3050, 3650);
  for (int i = 0; i < kItems; ++i) EXPECT_EQ(decoded(i), i >= 8 && i <= 14) << i;
  EXPECT_EQ(thumbnails.decodedCount(), 7u);
  EXPECT_DOUBLE_EQ(items[0]->height(), fullHeight) << "an item keeps its size";
  // Back at the top: from the kept bytes, without asking the server again.
  keepNear(thumbnails, 0, 550);
  for (int i = 0; i < kItems; ++i) EXPECT_EQ(decoded(i), i <= 3) << i;
  EXPECT_TRUE(harness.http().requests().empty());
}

TEST_F(ListThumbnailsTest, PastTheByteBudgetAThumbnailIsFetchedAgainWhenItComesNear) {
  ListThumbnails thumbnails(harness.runtime(), /*byteBudget=*/0);
  build(thumbnails);
  keepNear(thumbnails, 3050, 3650);
  EXPECT_FALSE(decoded(0));
  keepNear(thumbnails, 0, 550);
  ASSERT_EQ(harness.http().pending().size(), 4u);  // items 0 to 3, once each
  keepNear(thumbnails, 0, 550);
  EXPECT_EQ(harness.http().pending().size(), 4u);
  ASSERT_TRUE(harness.http().respondTo(url(0), 200, demoPicture()));
  // A fetch that fails, or brings another picture, leaves its item without one for good.
  ASSERT_TRUE(harness.http().failTo(url(1)));
  ASSERT_TRUE(harness.http().respondTo(url(2), 200,
                                       demoContent("mobile/banners/imagens/banner_canal.png")));
  harness.advance(0);
  EXPECT_TRUE(decoded(0));
  EXPECT_FALSE(decoded(1));
  EXPECT_FALSE(decoded(2));
  keepNear(thumbnails, 0, 550);
  EXPECT_EQ(harness.http().pending().size(), 1u);  // only item 3's first fetch
}

}  // namespace
}  // namespace tonvika::testing
