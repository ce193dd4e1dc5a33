// The ICU locale for a name, for this backend's ICU pieces.
#pragma once

#include <string>

#include <unicode/locid.h>

namespace rt::libs {

// ICU names locales "pt_BR"; language tags such as "pt-BR" are read as such.
icu::Locale icuLocale(const std::string& name);

}  // namespace rt::libs
