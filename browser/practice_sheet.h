// The practice sheet ("Cantar") of a page's audio player: a small control beside the player
// opens it over the lower part of the page, and the microphone listens while it is open. It
// shows a strip of 4 seconds that scrolls with the playing point: the audio's target notes
// as bars, the sung pitch as a line (green within 25 cents of the target, yellow within 50,
// red beyond; white where there is no target), the sung note with its cents ("Ré4  +12")
// with the target beside it, the octave the singer sings in when it is not the guide's, and
// a line that says what is wrong with the microphone. "Nota inicial" plays the audio's first
// target note on the piano's sample. Its lower row fits the audio to the singer: the key
// ("Tom: -2") and the tempo ("Velocidade: 85 %") in steps, "Original" back to both, and an
// A-B loop ("A", "B", "Limpar"), with a line that says what the last touch did. Closed,
// nothing of it shows and the page is as before.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/audio/note_targets.h"
#include "runtime/runtime.h"

#include "shell/app_state.h"

#include "widgets/pitch_listener.h"

#include "browser/audio_player.h"

namespace tonvika {

// Plays a MIDI note (A4 = 69) on the piano's sample.
using PlayNote = std::function<void(int midiNote)>;

class PracticeSheet {
 public:
  static constexpr double kStripMs = 4000;
  static constexpr double kPastMs = 2500;  // of the strip, before the playing point
  static constexpr double kSemitonesShown = 15;
  // The control's place on the player's design (1080 x 190): centred above its bar.
  static constexpr double kButtonX = 440;
  static constexpr double kButtonY = 6;

  static constexpr double kTempoStep = 0.05;
  static constexpr const char* kLoopTooShort = "Trecho curto demais: marque B mais longe de A";

  PracticeSheet(rt::Runtime& runtime, AppState& state, AudioPlayer& player, PlayNote playNote);
  ~PracticeSheet();
  PracticeSheet(const PracticeSheet&) = delete;
  PracticeSheet& operator=(const PracticeSheet&) = delete;

  // The "Cantar" control bt_cantar_mc goes onto the player's view; the sheet (the symbol
  // cantar_folha_mc, named `name` so that each page's can be told apart) is fitted to the
  // screen's width with its lower edge on the screen's, and lies on top of `layer` while open
  // only: closed, the page's tree is as it was.
  void place(rt::Sprite& layer, const std::string& name);

  void open();
  void close();  // the microphone is let go of at once
  bool isOpen() const { return open_; }
  const PitchListener& listener() const { return listener_; }

 private:
  struct TracePoint {
    double stripMs;
    double pitch;  // fractional MIDI, in the octave it is drawn in
    rt::Color colour;
  };

  void toggle();
  void onHeard(const HeardPitch& heard);
  void onRefresh();
  void playFirstNote();
  void setUpFitting();
  void changeKey(int by);
  void changeTempo(int steps);
  void resetFitting();
  void markA();
  void markB();
  void clearLoop();
  void showFitting();
  const rt::NoteSegment* targetAt(double stripMs) const;
  const rt::NoteSegment* targetAround(double stripMs) const;
  void followCentre();
  void drawTargets();
  void drawTrace();
  void showTexts();
  double xOf(double stripMs) const;
  double yOf(double pitch) const;

  rt::Runtime& runtime_;
  AppState& state_;
  AudioPlayer& player_;
  PlayNote playNote_;
  PitchListener listener_;
  std::shared_ptr<rt::MovieClip> button_;  // bt_cantar_mc
  std::shared_ptr<rt::MovieClip> view_;    // the symbol cantar_folha_mc
  rt::Sprite* layer_ = nullptr;
  rt::DisplayObject& strip_;                                            // cantar_faixa
  std::shared_ptr<rt::Shape> targets_ = std::make_shared<rt::Shape>();  // cantar_alvos
  std::shared_ptr<rt::Shape> trace_ = std::make_shared<rt::Shape>();    // cantar_traco
  rt::TextField& readout_;                                              // cantar_leitura
  rt::TextField& target_;                                               // cantar_alvo
  rt::TextField& octave_;                                               // cantar_oitava
  rt::TextField& notice_;                                               // cantar_aviso
  rt::DisplayObject& firstNote_;                                        // bt_cantar_nota_inicial
  rt::TextField& key_;                                                  // cantar_tom
  rt::TextField& tempo_;                                                // cantar_velocidade
  rt::TextField& loopLine_;                                             // cantar_trecho
  bool loopShown_ = false;  // the line tells of a loop that plays
  std::deque<TracePoint> points_;
  std::optional<rt::PitchComparison> lastComparison_;
  double stripNowMs_ = 0;  // the playing point the strip stands at
  double centre_ = 60;     // the pitch at the strip's middle, eased towards what it shows
  bool open_ = false;
  rt::Subscription refreshes_;
  std::vector<rt::ListenerHandle> presses_;
};

}  // namespace tonvika
