// librsvg and its text stack (pango, gio, gdk-pixbuf, fribidi, libthai ... some twenty
// libraries) cost a program a tenth of its start when they are mapped before main. Release
// builds keep them in a module of their own (tonvika_artwork, see CMakeLists.txt), loaded on a
// thread of its own while the window's renderer starts, so that the first frame's artwork finds
// it loaded; installed, it lies in ../lib/tonvika/modules beside the program. The sanitized
// build links it in.
#pragma once

#include <future>
#include <memory>
#include <string>

#include "runtime/libs/svg_document.h"

namespace rt::libs {

// libs::openSvgDocument, loading the module when it is not loaded yet (and waiting for a load
// under way); a module that cannot be loaded throws std::runtime_error with the loader's reason.
std::unique_ptr<SvgDocument> openLateSvgDocument(const std::string& file);

// Loads the module on a thread of its own; the future is ready once it is loaded or has failed
// to load (a failed load is tried again, and reported, by the first document opened).
std::future<void> loadArtworkAhead();

}  // namespace rt::libs
