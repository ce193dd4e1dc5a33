/*
 * Installs an empty function as ALSA's error handler, so its messages are dropped unformatted.
 */
#include "runtime/libs/alsa_messages.h"

#include <cstdarg>

#include <alsa/error.h>

namespace rt::libs {
namespace {

void hushAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void keepAlsaMessagesOffStandardError() { snd_lib_error_set_handler(&hushAlsa); }

}  // namespace rt::libs
