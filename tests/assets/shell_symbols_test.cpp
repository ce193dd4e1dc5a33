// assets/art/symbols/shell.json: the shell's symbols and the elements their screens look up.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "runtime/art/art_library.h"

#include "tests/support/fixed_text_engine.h"

#include "tonvika_settings.h"

namespace {

rt::ArtLibrary library() {
  return rt::ArtLibrary(std::string(tonvika::settings::assetDir) + "/art",
                        std::make_shared<rt::testing::FixedTextEngine>());
}

TEST(ShellArtwork, VersionCheckHasItsElements) {
  auto art = library();
  auto screen = art.make("check_server_mc");
  EXPECT_DOUBLE_EQ(screen->width(), 1080);
  EXPECT_DOUBLE_EQ(screen->height(), 1920);
  for (const char* name :
       {"check_server_label", "bt_check_server_atualizar", "form_email_mc", "email_txt",
        "error_txt", "error_txt1", "bt_continuar", "top_logo_info_texto_versao"})
    EXPECT_NE(screen->findByName(name), nullptr) << name;
  auto* field = dynamic_cast<rt::TextField*>(screen->findByName("email_txt"));
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->editable());
  // The form slides out by its own width: it must start at the screen's left edge.
  auto* form = screen->findByName("form_email_mc");
  EXPECT_DOUBLE_EQ(form->x(), 0);
  EXPECT_DOUBLE_EQ(form->width(), 1080);
}

TEST(ShellArtwork, TutorialVariantsHaveOneHundredPositionsAndTheirPages) {
  auto art = library();
  struct Variant {
    const char* symbol;
    const char* prefix;
    double height;
  };
  for (const Variant& v : {Variant{"tutorial_mc", "tutorial_pagina_", 1920},
                           Variant{"tutorial_4_3_mc", "tutorial_4_3_pagina_", 1440}}) {
    auto clip = art.make(v.symbol);
    EXPECT_EQ(clip->totalFrames(), 100) << v.symbol;
    EXPECT_DOUBLE_EQ(clip->height(), v.height) << v.symbol;
    for (int page : {0, 1, 2, 4, 5, 6}) {
      std::string name = v.prefix + std::to_string(page);
      EXPECT_NE(clip->findByName(name), nullptr) << name;
    }
    EXPECT_EQ(clip->findByName(std::string(v.prefix) + "3"), nullptr);
  }
}

// At each pause exactly the page that takes the touch is shown, resting at the left edge.
TEST(ShellArtwork, EachPauseShowsItsPageInPlace) {
  auto art = library();
  auto clip = art.make("tutorial_mc");
  const std::pair<int, int> pauses[] = {{1, 0}, {20, 1}, {40, 2}, {60, 4}, {80, 5}, {100, 6}};
  for (auto [frame, page] : pauses) {
    clip->gotoAndStop(frame);
    for (int other : {0, 1, 2, 4, 5, 6}) {
      auto* element = clip->findByName("tutorial_pagina_" + std::to_string(other));
      EXPECT_EQ(element->visible(), other == page) << "frame " << frame << " page " << other;
      if (other == page) {
        EXPECT_DOUBLE_EQ(element->x(), 0) << "frame " << frame;
      }
    }
  }
}

}  // namespace
