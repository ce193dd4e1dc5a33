// The audio player (exercicios_player): plays one MP3 of the content server while it
// downloads. It shows how much has arrived ("carregando...42%"), the elapsed and the estimated
// total time as mm:ss and a progress bar, and moves the playing point while a finger is on its
// bar. It has no buttons of its own: the lists that place it start, pause and resume it. The
// audio is the address in ref_exerciciosExeID; its end clears that field and
// ref_playExerciciosExe, which the portrait face's two players share, once per audio.
//
// A pause keeps the download going; a stop, a new audio and a failure end it.
// A download that passes the stream's cap, or announces a size over it, fails at once.
//
// The player follows the display's refreshes only while its audio plays or the finger moves
// the playing point; every other change (progress, a pause, a failure) redraws it at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/runtime.h"

#include "shell/app_state.h"

namespace tonvika {

// mm:ss of a time in milliseconds: whole seconds, minutes wrapping at 60; 0 for a time that is
// no finite number.
std::string minutesSeconds(double ms);

class AudioPlayer {
 public:
  static constexpr double kFirstStartVolume = 0.9;
  static constexpr const char* kLoading = "carregando...";
  static constexpr const char* kLoadFailed = "erro ao carregar";
  // Frames of the loading overlay: shown on the first four, hiding from the fifth.
  static constexpr int kOverlayHidingFrame = 5;

  AudioPlayer(rt::Runtime& runtime, AppState& state);
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // The drawn player, which the page places and scales.
  const std::shared_ptr<rt::MovieClip>& view() const { return view_; }

  // A new audio: streams ref_exerciciosExeID and plays it from its start at 0.9 as soon as
  // the first frames are decoded.
  void playMp3();
  // position() takes the playing point, and the sound stops.
  void pause();
  // Plays on from position(), at full volume.
  void resume();
  // The sound stops and the download ends; only a new playMp3() plays again.
  void stop();
  // The loading overlay back to its first state, running.
  void showLoading();

  // The audio's key, tempo and A-B loop, which AppState's ref_tom, ref_velocidade,
  // ref_trechoA and ref_trechoB show. A change while the audio plays goes on from the same
  // point at once; a new audio and a stop set everything back.
  const rt::PlaybackShape& shape() const { return shape_; }
  void setKey(int semitones);
  void setTempo(double tempo);
  void resetShape();  // key and tempo back to the original, no loop
  // "A" marks the loop's start at the playing point; "B" its end, and the loop plays from
  // then on. Scrubbing outside the loop clears it.
  enum class LoopMark { Started, Set, Swapped, TooShort, NoStart, NoAudio };
  LoopMark markLoopStart();
  LoopMark markLoopEnd();
  void clearLoop();
  std::optional<double> loopStart() const { return loopStart_; }  // A, while B is awaited

  // The pause point in milliseconds, kept by the lists that place the player.
  double position() const { return position_; }
  void setPosition(double ms) { position_ = ms; }
  // Where the sound plays now, in milliseconds (the pause point while paused or stopped).
  double playingPositionMs() const;
  // The latest estimate of the audio's length in milliseconds (0 before anything arrived).
  double duration() const { return duration_; }
  bool playing() const { return channelPlaying_; }
  // The notes of the audio found so far (none before an audio, or in one without stable
  // notes), for the singer to sing against.
  const std::vector<rt::NoteSegment>& noteTargets() const;
  bool moving() const { return moving_; }

 private:
  void onProgress(std::uint64_t loaded, std::uint64_t total);
  void onDownloadEnd(bool failed);
  void hideLoading();
  void showFailure();
  void update();
  double estimate() const;
  void endOfAudio();
  void startMove();
  void moveUpdate();
  void endMove();
  void playFrom(double ms, double volume);
  void stopChannel();
  double channelPosition() const;
  void followRefreshes();
  void onRefresh();
  void applyShape(const rt::PlaybackShape& shape);
  void drawLoop();

  rt::Runtime& runtime_;
  AppState& state_;
  std::shared_ptr<rt::MovieClip> view_;
  rt::DisplayObject& progressBar_;
  rt::DisplayObject& hitBar_;
  rt::TextField& currentTime_;
  rt::TextField& totalTime_;
  rt::MovieClip& overlay_;  // exerciciosExe_player_load
  rt::MovieClip& loadEffect_;
  rt::TextField& loadText_;
  std::shared_ptr<rt::Shape> loopSpan_ = std::make_shared<rt::Shape>();  // trecho_ab

  std::unique_ptr<rt::AudioStream> snd_;
  const std::vector<rt::NoteSegment> noTargets_;       // before the first audio
  mutable std::vector<rt::NoteSegment> movedTargets_;  // the stream's, in the key played
  mutable int movedBy_ = 0;
  rt::HttpRequest download_;
  std::uint64_t loaded_ = 0;
  std::uint64_t total_ = 0;
  int channel_ = 0;  // sndChannel; 0: none
  bool channelPlaying_ = false;
  bool endArmed_ = false;  // the end actions of this audio have not run yet
  bool failureShown_ = false;
  double duration_ = 0;
  double position_ = 0;
  bool moving_ = false;
  double volume_ = 1;  // of the channel playing
  rt::PlaybackShape shape_;
  std::optional<double> loopStart_;
  std::optional<double> movedTo_;  // where the move last started the sound
  rt::Subscription refreshes_;
  rt::ListenerHandle hitBarDown_;
  rt::ListenerHandle touchUpAnywhere_;
};

}  // namespace tonvika
