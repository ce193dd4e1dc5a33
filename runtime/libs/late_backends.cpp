/*
 * Every backend is reached through one table of entry points, filled on first use either from
 * linked functions or from the loaded module. The factories return raw pointers, which are wrapped
 * in unique_ptr here at once. The two classes put off that first use until open() or start(), and
 * then pass calls on to the real object.
 */
#include "runtime/libs/late_backends.h"

#include "runtime/libs/backends_module.h"
#include "runtime/libs/late_module.h"

namespace rt::libs {
namespace {

// Taking the types from the declarations makes a changed signature show up at compile time in the
// calls below.
struct Entries {
  decltype(&tonvika_make_curl_http) makeCurlHttp;
  decltype(&tonvika_make_sqlite_store_opener) makeSqliteStoreOpener;
  decltype(&tonvika_make_rtmidi_input) makeRtMidiInput;
  decltype(&tonvika_format_date_icu) formatDateIcu;
};

#ifdef TONVIKA_BACKENDS_LINKED
const Entries& entries() {
  static const Entries linked{&tonvika_make_curl_http, &tonvika_make_sqlite_store_opener,
                              &tonvika_make_rtmidi_input, &tonvika_format_date_icu};
  return linked;
}
#else
Entries load() {
  void* module = openLateModule(TONVIKA_BACKENDS_MODULE_INSTALLED, TONVIKA_BACKENDS_MODULE);
  // One missing entry point throws and fails the whole load, so a partly filled table is never
  // kept.
  return {
      lateModuleEntry<decltype(&tonvika_make_curl_http)>(module, "tonvika_make_curl_http"),
      lateModuleEntry<decltype(&tonvika_make_sqlite_store_opener)>(
          module, "tonvika_make_sqlite_store_opener"),
      lateModuleEntry<decltype(&tonvika_make_rtmidi_input)>(module, "tonvika_make_rtmidi_input"),
      lateModuleEntry<decltype(&tonvika_format_date_icu)>(module, "tonvika_format_date_icu")};
}

// Loaded once per process, by whichever thread first wants a backend; a failed load is tried
// again by the next.
const Entries& entries() {
  static const Entries loaded = load();
  return loaded;
}
#endif

}  // namespace

std::unique_ptr<Http> makeLateCurlHttp(const CurlHttpOptions& options) {
  return std::unique_ptr<Http>(entries().makeCurlHttp(options));
}

std::unique_ptr<MidiInput> makeLateRtMidiInput(std::function<void()> wake) {
  return std::unique_ptr<MidiInput>(entries().makeRtMidiInput(wake));
}

std::string formatLateDateIcu(const LocalDate& date, const std::string& locale,
                              const std::string& pattern) {
  std::string text;
  entries().formatDateIcu(date, locale, pattern, text);
  return text;
}

std::unique_ptr<KeyValueStore> LateSqliteStoreOpener::open(const std::string& name) {
  // If making the opener throws, opener_ stays empty and the next open() tries again.
  if (!opener_) opener_.reset(entries().makeSqliteStoreOpener(dataDir_));
  return opener_->open(name);
}

void LateRtMidiInput::start() {
  if (input_) return;
  input_ = makeLateRtMidiInput(wake_);
  // The runtime connected its note lane to this input before the real one existed.
  input_->playThrough(laneSlot()->load(std::memory_order_acquire));
  // forward_ is declared after input_, so it is destroyed first and the subscription ends while
  // the input still exists.
  forward_ = input_->listen([this](const MidiEvent& event) { receive(event); });
}

void LateRtMidiInput::deliver() {
  // Before start() there is no input, so nothing is delivered.
  if (input_) input_->deliver();
}

}  // namespace rt::libs
