/*
 * Releases the document from its smart pointer to return it raw.
 */
#include "runtime/libs/artwork_module.h"

rt::libs::SvgDocument* tonvika_open_svg_document(const std::string& file) {
  return rt::libs::openSvgDocument(file).release();
}
