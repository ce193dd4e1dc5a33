// The entry point of the artwork module (late_artwork.h): libs::openSvgDocument with the
// module's own librsvg, the document owned by the caller.
#pragma once

#include <string>

#include "runtime/libs/late_module.h"
#include "runtime/libs/svg_document.h"

TONVIKA_MODULE_ENTRY rt::libs::SvgDocument* tonvika_open_svg_document(const std::string& file);
