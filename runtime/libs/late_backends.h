// The backends a window's first frame does not need: libcurl (with its TLS, HTTP/2, Kerberos
// and LDAP libraries, some thirty in all), SQLite, RtMidi (with JACK) and ICU's date formats
// (its i18n library). Release builds keep
// them in a module of their own (tonvika_backends, see CMakeLists.txt), loaded the first time
// one of them is made, so that a program maps their libraries after its first frame instead of
// before it; installed, the module lies in ../lib/tonvika/modules beside the program. The
// sanitized build links them in.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/device/device.h"
#include "runtime/http/http.h"
#include "runtime/libs/curl_http.h"
#include "runtime/midi/midi_input.h"
#include "runtime/store/store.h"

namespace rt::libs {

// Each loads the module when it is not loaded yet; a module that cannot be loaded throws
// std::runtime_error with the loader's reason.
std::unique_ptr<Http> makeLateCurlHttp(const CurlHttpOptions& options);
// libs::RtMidiInput.
std::unique_ptr<MidiInput> makeLateRtMidiInput(std::function<void()> wake);
// libs::formatDateIcu.
std::string formatLateDateIcu(const LocalDate& date, const std::string& locale,
                              const std::string& pattern);

// A libs::SqliteStoreOpener on `dataDir`, made (and the module loaded) at the first open().
class LateSqliteStoreOpener final : public StoreOpener {
 public:
  explicit LateSqliteStoreOpener(std::string dataDir) : dataDir_(std::move(dataDir)) {}
  std::unique_ptr<KeyValueStore> open(const std::string& name) override;

 private:
  std::string dataDir_;
  std::unique_ptr<StoreOpener> opener_;
};

// A MIDI input that hears nothing until start() makes the libs::RtMidiInput (loading the
// module), then hands over that input's events.
class LateRtMidiInput final : public MidiInput {
 public:
  // `wake` wakes the main loop; it is called from RtMidi's threads.
  explicit LateRtMidiInput(std::function<void()> wake) : wake_(std::move(wake)) {}
  // Later calls do nothing.
  void start();
  void deliver() override;

 private:
  std::function<void()> wake_;
  std::unique_ptr<MidiInput> input_;
  MidiSubscription forward_;
};

}  // namespace rt::libs
