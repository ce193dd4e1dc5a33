#include "browser/audio_taps.h"

#include "shell/elements.h"

namespace tonvika {

AudioTaps::AudioTaps(AppState& state, bool AppState::*playing, AudioPlayer& player,
                     RemoteList& list)
    : state_(state), playing_(playing), player_(player), list_(list) {}

// The four cases of a tap on audio A, told apart by the shared fields. The selected item goes
// idle before the tapped one plays, so a tapped item that was the selected one ends playing.
void AudioTaps::onTap(std::size_t index, const std::string& audio) {
  bool& playing = state_.*playing_;
  const bool holdsA = state_.ref_exerciciosExeID == audio;
  if (playing && holdsA) {  // A plays: pause
    playing = false;
    player_.pause();
    setLook(index, kOffPicture);
  } else if (playing) {  // another audio plays (or played to its end): switch
    player_.stop();
    state_.ref_exerciciosExeID = audio;
    select(index);
    player_.playMp3();
  } else if (holdsA) {  // A is paused: resume
    playing = true;
    player_.resume();
    setLook(index, kOnPicture);
  } else {  // nothing of A is loaded: start
    player_.setPosition(0);
    player_.showLoading();
    playing = true;
    player_.stop();
    state_.ref_exerciciosExeID = audio;
    player_.playMp3();
    select(index);
  }
}

void AudioTaps::selectLast() {
  selected_.reset();
  if (list_.builtCount() > 0) selected_ = list_.builtCount() - 1;
}

void AudioTaps::idleSelected() {
  if (selected_) setLook(*selected_, kOffPicture);
}

void AudioTaps::select(std::size_t index) {
  idleSelected();
  setLook(index, kOnPicture);
  selected_ = index;
}

void AudioTaps::setLook(std::size_t index, int look) {
  if (rt::MovieClip* item = list_.item(index)) item->gotoAndStop(look);
}

}  // namespace tonvika
