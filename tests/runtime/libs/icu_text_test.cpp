// runtime/libs/icu_text: upper case by ICU with the locale's rules.
// Accents kept, letters that grow, bytes that are no UTF-8.
#include "runtime/libs/icu_text.h"

#include <gtest/gtest.h>

#include "tests/support/test_names.h"

namespace {

// Each row becomes one test that passes its text and locale to upperCaseIcu and compares the whole
// result with the expected string.
struct UpperCase {
  const char* what;
  const char* locale;
  const char* text;
  const char* upper;
};

class IcuUpperCase : public ::testing::TestWithParam<UpperCase> {};

TEST_P(IcuUpperCase, KeepsAccentsByTheLocalesRules) {
  EXPECT_EQ(rt::libs::upperCaseIcu(GetParam().text, GetParam().locale), GetParam().upper);
}

// Some rows change length or depend on the locale: ß becomes SS, Turkish keeps dotted i and
// dotless ı apart, and the byte FF, which no UTF-8 text contains, comes out as EF BF BD, the
// encoding of U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Texts, IcuUpperCase,
    ::testing::Values(UpperCase{"AcuteAccent", "pt-BR", "Pack Intermediário", "PACK INTERMEDIÁRIO"},
                      UpperCase{"CircumflexAndAmpersand", "pt-BR", "Ressonância & Projeção",
                                "RESSONÂNCIA & PROJEÇÃO"},
                      UpperCase{"TildeAndGrave", "pt_BR", "ação à vista, avô", "AÇÃO À VISTA, AVÔ"},
                      UpperCase{"SharpSGrows", "pt-BR", "straße", "STRASSE"},
                      UpperCase{"TurkishDottedI", "tr-TR", "iı", "İI"},
                      UpperCase{"Empty", "pt-BR", "", ""},
                      UpperCase{"NotUtf8", "pt-BR", "a\xff", "A\xEF\xBF\xBD"}),
    tonvika::testing::NamedByWhat());

}  // namespace
