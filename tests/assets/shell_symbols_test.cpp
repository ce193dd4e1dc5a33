// assets/art/symbols/shell.json: the shell's symbols and the elements their screens look up.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/art/art_library.h"

#include "tests/support/fixed_text_engine.h"

#include "tonvika_settings.h"

namespace {

// A missing name, or one that is no text field, gives a readable marker instead of a null pointer,
// so a failed comparison prints which name was asked for.
std::string textOf(rt::MovieClip& symbol, const std::string& name) {
  auto* field = dynamic_cast<rt::TextField*>(symbol.findByName(name));
  return field ? field->text() : "(no text " + name + ")";
}

// Every text a symbol shows, in its stacking order.
std::vector<std::string> textsOf(const rt::DisplayObject& symbol) {
  // Walks the tree depth first: the symbol's own text, then each child's texts from the bottom up.
  // Visibility isn't looked at, so texts on hidden children are included.
  std::vector<std::string> texts;
  if (auto* field = dynamic_cast<const rt::TextField*>(&symbol)) texts.push_back(field->text());
  if (auto* sprite = dynamic_cast<const rt::Sprite*>(&symbol))
    for (const rt::DisplayObjectPtr& child : sprite->children())
      for (std::string& t : textsOf(*child)) texts.push_back(std::move(t));
  return texts;
}

// Compares whole texts. A label that is only part of a longer text doesn't count.
bool showsText(const rt::DisplayObject& symbol, const std::string& text) {
  std::vector<std::string> texts = textsOf(symbol);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Each test builds its own library. The text engine is the tests' own, so SDL needn't be started
// here.
rt::ArtLibrary library() {
  return rt::ArtLibrary(std::string(tonvika::settings::assetDir) + "/art",
                        std::make_shared<rt::testing::FixedTextEngine>());
}

TEST(ShellArtwork, VersionCheckHasItsElements) {
  auto art = library();
  // Measured as made, before any stage scales it: these are the design's sizes.
  auto screen = art.make("check_server_mc");
  EXPECT_DOUBLE_EQ(screen->width(), 1080);
  EXPECT_DOUBLE_EQ(screen->height(), 1920);
  for (const char* name :
       {"check_server_label", "bt_check_server_atualizar", "form_email_mc", "email_txt",
        "error_txt", "error_txt1", "bt_continuar", "top_logo_info_texto_versao"})
    EXPECT_NE(screen->findByName(name), nullptr) << name;
  auto* field = dynamic_cast<rt::TextField*>(screen->findByName("email_txt"));
  ASSERT_NE(field, nullptr);
  // The e-mail field must accept typing, unlike the labels around it.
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
  // Both variants are expected to have the same frames and page numbers. They differ in name and
  // height: 1440 is 4:3 for a width of 1080.
  for (const Variant& v : {Variant{"tutorial_mc", "tutorial_pagina_", 1920},
                           Variant{"tutorial_4_3_mc", "tutorial_4_3_pagina_", 1440}}) {
    auto clip = art.make(v.symbol);
    EXPECT_EQ(clip->totalFrames(), 100) << v.symbol;
    EXPECT_DOUBLE_EQ(clip->height(), v.height) << v.symbol;
    // The numbering skips 3, and the check after this loop makes sure no page of that number turns
    // up.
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
  // Each pair is a frame at which the tutorial pauses and the page shown there, for example frame
  // 60 with page 4.
  const std::pair<int, int> pauses[] = {{1, 0}, {20, 1}, {40, 2}, {60, 4}, {80, 5}, {100, 6}};
  for (auto [frame, page] : pauses) {
    // The same clip jumps from pause to pause in rising order, so a page left visible by an
    // earlier pause is caught at the next one.
    clip->gotoAndStop(frame);
    for (int other : {0, 1, 2, 4, 5, 6}) {
      auto* element = clip->findByName("tutorial_pagina_" + std::to_string(other));
      EXPECT_EQ(element->visible(), other == page) << "frame " << frame << " page " << other;
      // Position matters only for the page shown. The hidden ones may be anywhere along their
      // slide.
      if (other == page) {
        EXPECT_DOUBLE_EQ(element->x(), 0) << "frame " << frame;
      }
    }
  }
}

// The pages about the piano show the piano as it is: its chord buttons and its gear menu's
// items by their own labels, the letters its overlay puts on the keys, and the tabs by the
// spelling of the tabs.
TEST(ShellArtwork, TheTutorialShowsThePianosOwnButtonsLettersAndTabs) {
  // The expected words are read from the piano's own symbols instead of being written out here, so
  // renaming a button in the piano makes this test fail until the tutorial follows.
  auto art = library();
  auto major = art.make("piano_bt_chord_major_mc");
  auto minor = art.make("piano_bt_chord_minor_mc");
  auto sustain = art.make("piano_gear_item_sustain_mc");
  auto letters = art.make("piano_gear_item_teclas_mc");
  auto overlay = art.make("piano_teclas_letras_mc");
  auto tab = art.make("top_videos_mc");
  for (const char* prefix : {"tutorial_pagina_", "tutorial_4_3_pagina_"}) {
    SCOPED_TRACE(prefix);
    // The page is made directly as a symbol of its own, so no frame of the tutorial has to be
    // reached first.
    auto chords = art.make(std::string(prefix) + "4");
    for (const std::string& label :
         {textOf(*major, "rotulo_desligado"), textOf(*minor, "rotulo_desligado"),
          textOf(*sustain, "rotulo")})
      EXPECT_TRUE(showsText(*chords, label)) << label;
    // No text on the page may mention "Com +", not even inside a longer sentence.
    for (const std::string& text : textsOf(*chords))
      EXPECT_EQ(text.find("Com +"), std::string::npos) << text;

    auto keys = art.make(std::string(prefix) + "5");
    EXPECT_TRUE(showsText(*keys, textOf(*letters, "rotulo")));
    for (const char* key :
         {"C3", "C3S", "D3", "D3S", "E3", "F3", "F3S", "G3", "G3S", "A3", "A3S", "B3"}) {
      // The page and the overlay use the same element names for the letters, for example
      // letra_C3S, so one name finds both sides of the comparison.
      const std::string name = std::string("letra_") + key;
      EXPECT_EQ(textOf(*keys, name), textOf(*overlay, name)) << key;
    }

    // The tab's title may sit inside any text of the page, so the loop gathers one yes from all of
    // them and the result is checked afterwards.
    bool namesTheTab = false;
    // textsOf returns copies, so the list stays valid although the symbol made here is gone before
    // the loop begins.
    for (const std::string& text : textsOf(*art.make(std::string(prefix) + "0"))) {
      // The accented capital spelling must appear nowhere on the page.
      EXPECT_EQ(text.find("V\u00CDDEOS"), std::string::npos) << text;
      namesTheTab |= text.find(textOf(*tab, "top_videos_titulo")) != std::string::npos;
    }
    EXPECT_TRUE(namesTheTab);
  }
}

}  // namespace
