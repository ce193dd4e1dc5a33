/*
 * Constructs the HTTP, store and MIDI backends with new and returns them as raw interface
 * pointers, keeping no reference itself; formatted dates are instead assigned to the caller's
 * string, replacing what it held.
 */
#include "runtime/libs/backends_module.h"

#include "runtime/libs/icu_date_format.h"
#include "runtime/libs/rtmidi_input.h"
#include "runtime/libs/sqlite_store.h"

rt::Http* tonvika_make_curl_http(const rt::libs::CurlHttpOptions& options) {
  return new rt::libs::CurlHttp(options);
}

rt::StoreOpener* tonvika_make_sqlite_store_opener(const std::string& dataDir) {
  return new rt::libs::SqliteStoreOpener(dataDir);
}

rt::MidiInput* tonvika_make_rtmidi_input(const std::function<void()>& wake) {
  return new rt::libs::RtMidiInput(wake);
}

void tonvika_format_date_icu(const rt::LocalDate& date, const std::string& locale,
                             const std::string& pattern, std::string& text) {
  text = rt::libs::formatDateIcu(date, locale, pattern);
}
