// runtime/headless/fake_device: the phone of the tests.
// The browser hand-off, push, the soft keyboard and the dates.
#include "runtime/headless/fake_device.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rt::headless {
namespace {

TEST(FakeDeviceTest, HandsOnlyWebAddressesToTheBrowser) {
  FakeDevice device(1080, 1920, {2026, 12, 22});
  EXPECT_TRUE(device.openUrl("https://example.com/app"));
  EXPECT_FALSE(device.openUrl("intent://scan/#Intent;end"));
  EXPECT_EQ(device.openedUrls(), std::vector<std::string>{"https://example.com/app"});
  EXPECT_EQ(device.refusedUrls(), std::vector<std::string>{"intent://scan/#Intent;end"});
}

TEST(FakeDeviceTest, PushKeyboardAndDates) {
  FakeDevice device(720, 1280, {2015, 3, 7});
  device.fakePush().setSupported(false);
  EXPECT_FALSE(device.push().supported());
  device.push().start("app-id", "123", true);
  ASSERT_EQ(device.fakePush().starts().size(), 1u);
  EXPECT_EQ(device.fakePush().starts()[0].projectNumber, "123");
  device.setSoftKeyboard(true);
  EXPECT_TRUE(device.softKeyboardShown());
  EXPECT_EQ(device.formatDate(device.today(), "pt_BR", "dd/MM/yyyy"), "07/03/2015");
  // The same ICU formatter as the desktop's.
  EXPECT_EQ(device.formatDate({2026, 12, 22}, "pt-BR", "EEEE, d 'de' MMMM 'de' yyyy"),
            "terça-feira, 22 de dezembro de 2026");
  // And the same ICU case mapping.
  EXPECT_EQ(device.upperCase("Interpretação", "pt-BR"), "INTERPRETAÇÃO");
}

}  // namespace
}  // namespace rt::headless
