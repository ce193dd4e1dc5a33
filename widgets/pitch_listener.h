// The singer heard through the microphone: the practice sheet's and the piano tuner's ear. It
// opens the microphone when the user asks to sing, reads it on every display refresh through
// the pitch detector, and lets it go when stopped or destroyed. It also tells what is wrong
// with the input: no microphone, one that went away, one that sends only zeros, or a voice
// too loud for it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/audio/note_targets.h"
#include "runtime/audio/pitch_detector.h"
#include "runtime/runtime.h"

#include "shell/app_state.h"

namespace tonvika {

inline constexpr const char* kMicrophoneUnavailable = "Microfone indispon\u00EDvel";
inline constexpr const char* kMicrophoneLost = "O microfone foi desconectado";
inline constexpr const char* kMicrophoneSilent = "O microfone n\u00E3o envia som";
inline constexpr const char* kMicrophoneClipping = "Som alto demais: afaste-se do microfone";
inline constexpr const char* kMicrophoneQuiet = "N\u00E3o ou\u00E7o sua voz: cante mais perto do microfone";

// The sung pitch's colour against a target: green within 25 cents, yellow within 50, red
// beyond; white where there is nothing to compare with.
inline constexpr double kInTuneCents = 25;
inline constexpr double kNearCents = 50;
inline constexpr rt::Color kInTuneColour = 0x43A047;
inline constexpr rt::Color kNearColour = 0xFDD835;
inline constexpr rt::Color kOffColour = 0xE53935;
inline constexpr rt::Color kNoTargetColour = 0xFFFFFF;
rt::Color colourForCents(double cents);

// "1 oitava abaixo do guia", "2 oitavas acima do guia"; "" for 0.
std::string octaveText(int octaves);

// A reading with the moment it was sung, on the app's clock.
struct HeardPitch {
  rt::PitchReading reading;
  double atMs = 0;
};

class PitchListener {
 public:
  enum class Condition { Off, Listening, Unavailable, Lost, OnlyZeros, Clipping, Quiet };
  // Exact zeros for this long: a microphone that is muted or sends nothing.
  static constexpr double kZerosMs = 1000;
  // A block with samples this close to full scale counts as clipped, and says so this long.
  static constexpr float kClipLevel = 0.99f;
  static constexpr double kClipShownMs = 1000;
  // No voice heard for this long: the singer is too far, or not singing.
  static constexpr double kQuietMs = 2000;

  // Writes ref_microfone: true while the microphone is open.
  PitchListener(rt::Runtime& runtime, AppState& state);
  ~PitchListener();
  PitchListener(const PitchListener&) = delete;
  PitchListener& operator=(const PitchListener&) = delete;

  // Opens the microphone and listens; false when there is none (condition Unavailable).
  bool start();
  void stop();  // closes the microphone; the condition goes back to Off
  bool listening() const { return listening_; }
  Condition condition() const;
  // The line that says what is wrong, "" while all is well or off.
  std::string problem() const;
  // The latest reading (unvoiced while silent or off).
  const rt::PitchReading& latest() const { return latest_; }
  // Called with every reading, in order, while listening.
  void setOnHeard(std::function<void(const HeardPitch&)> onHeard) { onHeard_ = std::move(onHeard); }
  // Called when the condition changes by itself (a loss, zeros, clipping, and their end).
  void setOnCondition(std::function<void()> onCondition) { onCondition_ = std::move(onCondition); }

 private:
  void onRefresh();
  void hear(const std::vector<float>& frames);
  void watchLevel(const std::vector<float>& frames);
  void close(bool lost);

  rt::Runtime& runtime_;
  AppState& state_;
  std::unique_ptr<rt::PitchDetector> detector_;
  rt::Subscription refreshes_;
  std::vector<float> frames_;
  std::function<void(const HeardPitch&)> onHeard_;
  std::function<void()> onCondition_;
  rt::PitchReading latest_;
  bool listening_ = false;
  bool unavailable_ = false;
  bool lost_ = false;
  double fedMs_ = 0;       // of frames fed to the detector since start
  double zerosMs_ = 0;     // of exact zeros in a row
  double clippedAtMs_ = 0;
  double voicedAtMs_ = 0;  // the last voiced reading, or the start
};

}  // namespace tonvika
