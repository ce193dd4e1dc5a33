// Locale-aware text with ICU, shared by the desktop device and the test device.
#pragma once

#include <string>

namespace rt::libs {

// The UTF-8 text in upper case by the locale's rules ("pt_BR" or "pt-BR"), accents kept
// ("Pack Intermediário" gives "PACK INTERMEDIÁRIO"; "ß" becomes "SS"). Bytes that are not
// UTF-8 come out as U+FFFD.
std::string upperCaseIcu(const std::string& text, const std::string& locale);

}  // namespace rt::libs
