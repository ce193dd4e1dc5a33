// A module's exercises page: from the top down the module's video in the list screen's web view
// (a black placeholder until it shows), the module's name and description, the audio player
// and the list of the module's exercise audios, which the user drags with the finger. A tap on
// a module fills it and slides it in over the modules page; a tap on an exercise starts,
// pauses, resumes or switches the audio; the back button stops the audio, leaves a still
// picture of the video for the slide and brings the modules page back. It is built with the
// list screen and waits out of view at x 2W.
#pragma once

#include <memory>
#include <string>

#include "runtime/runtime.h"
#include "runtime/scroll/eased_drag.h"

#include "shell/app_state.h"

#include "net/api.h"

#include "browser/audio_player.h"
#include "browser/audio_taps.h"
#include "browser/page_player.h"
#include "browser/page_slide.h"
#include "browser/practice_sheet.h"
#include "browser/remote_list.h"

namespace tonvika {

class ListScreen;

using ExerciseList = RecordList<net::AudioRecord>;

inline constexpr const char* kNoExercises = "Nenhum Exercicio Encontrado!";
inline constexpr int kExerciseTapTolerance = 15;

class ExercisesPage {
 public:
  static constexpr double kDragDivisor = 3;

  // `modulesPage` is what slides away as a module opens and comes back with the back button.
  ExercisesPage(rt::Runtime& runtime, AppState& state, ListScreen& screen, PagePlayer& player,
                ElementGroup modulesPage, std::string path_youtubeEmbed, PlayNote playNote = {});
  ~ExercisesPage();
  ExercisesPage(const ExercisesPage&) = delete;
  ExercisesPage& operator=(const ExercisesPage&) = delete;

  // A tap on a module: its name and description, its video's id, its exercises asked for, the
  // page in; the video shows once the page has come to rest.
  void openModule(const net::ModuleRecord& module);
  // The touch-down on the back button.
  void onPressbtExerciciosExeVoltarDown();

  // Open from the opening tap until the back touch.
  bool isOpen() const { return open_; }
  ExerciseList& exercises() { return *exercises_; }
  PracticeSheet& sheet() { return sheet_; }
  // The exercise list's drag, once the face's first exercises answer has set it up.
  const rt::EasedDrag* drag() const { return drag_.get(); }
  double conteudoExerciciosExeY() const { return conteudoExerciciosExeY_; }
  double listasExercicioExeY() const { return listasExercicioExeY_; }

 private:
  void buildContent();
  void buildPlayerHolder();
  void buildList();
  void buildMask();
  void onSettled();
  void drag_exerciciosExe();
  void onTapExercise(std::size_t index);
  void stopAudio();

  rt::Runtime& runtime_;
  AppState& state_;
  ListScreen& screen_;
  PagePlayer& pagePlayer_;
  ElementGroup modulesPage_;
  std::string path_youtubeEmbed_;

  std::shared_ptr<rt::MovieClip> top_;         // top_exerciciosExe_mc
  std::shared_ptr<rt::Sprite> content_;        // exerciciosExe_conteudo_mc
  std::shared_ptr<rt::MovieClip> titleBlock_;  // info_exerciciosExe_tit_desc_mc
  std::shared_ptr<rt::Sprite> playerHolder_;   // exercicios_player_mc
  AudioPlayer audioPlayer_;                    // exerciciosExe_player_mc
  PracticeSheet sheet_;                        // cantar_exerciciosExe_mc
  std::shared_ptr<rt::Bitmap> mask_;           // mask_top_exerciciosExe
  std::unique_ptr<ExerciseList> exercises_;    // listas_ExerciciosExe
  std::unique_ptr<AudioTaps> taps_;
  std::unique_ptr<rt::EasedDrag> drag_;  // drag_exerciciosExe
  ElementGroup group_;                   // what slides, the list holder last
  rt::ListenerHandle backPress_;

  double conteudoExerciciosExeY_ = 0;
  double listasExercicioExeY_ = 0;
  bool open_ = false;
};

}  // namespace tonvika
