/*
 * Resolves locale names for the ICU code and upper-cases UTF-8 by way of ICU's UTF-16 strings.
 */
#include "runtime/libs/icu_text.h"

#include <unicode/unistr.h>

#include "runtime/libs/icu_locale.h"

namespace rt::libs {

icu::Locale icuLocale(const std::string& name) {
  if (name.find('-') == std::string::npos) return icu::Locale(name.c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(name, status);
  // A name with a hyphen that is no valid language tag is still tried as an ICU name.
  return U_FAILURE(status) ? icu::Locale(name.c_str()) : locale;
}

std::string upperCaseIcu(const std::string& text, const std::string& locale) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  unicode.toUpper(icuLocale(locale));
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace rt::libs
