// ALSA writes each step of a failed search (for a sound card, for the sequencer) to standard
// error, eight lines where there is none; the app says in one line of its own what it does
// without. Safe to call from any thread, as often as needed.
#pragma once

namespace rt::libs {

void keepAlsaMessagesOffStandardError();

}  // namespace rt::libs
