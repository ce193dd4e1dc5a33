// The entry points of the backends module (late_backends.h), one per backend: each makes it
// with the module's own copy of its adapter and hands it over as the runtime's interface, to be
// owned by the caller.
#pragma once

#include <functional>
#include <string>

#include "runtime/device/device.h"
#include "runtime/http/http.h"
#include "runtime/libs/curl_http.h"
#include "runtime/libs/late_module.h"
#include "runtime/midi/midi_input.h"
#include "runtime/store/store.h"

TONVIKA_MODULE_ENTRY rt::Http* tonvika_make_curl_http(const rt::libs::CurlHttpOptions& options);
TONVIKA_MODULE_ENTRY rt::StoreOpener* tonvika_make_sqlite_store_opener(const std::string& dataDir);
TONVIKA_MODULE_ENTRY rt::MidiInput* tonvika_make_rtmidi_input(const std::function<void()>& wake);
// libs::formatDateIcu, into `text`.
TONVIKA_MODULE_ENTRY void tonvika_format_date_icu(const rt::LocalDate& date,
                                                  const std::string& locale,
                                                  const std::string& pattern, std::string& text);
