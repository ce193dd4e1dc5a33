// The tap table of the lists that play their audios in an AudioPlayer: a video's
// practice audios and a module's exercises. A tap on audio A starts, pauses, resumes or
// switches, told apart by the list's playing flag (ref_playAudiosExe, ref_playExerciciosExe)
// and the address that the player holds (ref_exerciciosExeID); the selected item shows the
// playing look, the others the idle look.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "shell/app_state.h"

#include "browser/audio_player.h"
#include "browser/remote_list.h"

namespace tonvika {

class AudioTaps {
 public:
  AudioTaps(AppState& state, bool AppState::*playing, AudioPlayer& player, RemoteList& list);

  // A tap on item `index`, whose audio lies at `audio`.
  void onTap(std::size_t index, const std::string& audio);
  // After a build the last item is the selected one; a new list has none.
  void selectLast();
  void clearSelection() { selected_.reset(); }
  // The selected item takes the idle look.
  void idleSelected();

 private:
  void select(std::size_t index);
  void setLook(std::size_t index, int look);

  AppState& state_;
  bool AppState::*playing_;
  AudioPlayer& player_;
  RemoteList& list_;
  std::optional<std::size_t> selected_;  // selectedButtonAudiosExe, selectedButtonExerciciosExe
};

}  // namespace tonvika
