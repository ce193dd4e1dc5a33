// The video page's practice-audio panel info_audios_fundo_mc: a handle at the foot of the
// screen that slides the panel up, the audio player and the list of the open video's practice
// audios. The video page owns it, places its view in the page's content holder at x 0 and
// calls the steps below as it opens a video or a testimonial and as it is left.
#pragma once

#include <memory>
#include <string>

#include "runtime/runtime.h"

#include "shell/app_state.h"

#include "browser/audio_player.h"
#include "browser/practice_sheet.h"

namespace tonvika {

class VideoAudios {
 public:
  // Builds the panel closed: only its handle shows, its lower edge on the screen's lower edge.
  // `conteudosY` is the y of the content holder that the panel lies in; `playNote` sounds the
  // practice sheet's first note.
  VideoAudios(rt::Runtime& runtime, AppState& state, double conteudosY, PlayNote playNote = {});
  ~VideoAudios();
  VideoAudios(const VideoAudios&) = delete;
  VideoAudios& operator=(const VideoAudios&) = delete;

  // info_audios_fundo_mc, which the page adds to its content holder.
  const std::shared_ptr<rt::Sprite>& view() const;
  // The scaled height of the handle bt_video_audios_fechar_mc: the long text ends above it.
  double handleHeight() const;
  // The player's practice sheet cantar_audiosExe_mc goes onto `layer`, over the lower part of
  // the page.
  void placeSheet(rt::Sprite& layer);
  PracticeSheet& sheet();
  const AudioPlayer& player() const;

  // A video is opened: the panel shows. A testimonial is opened: it is hidden and otherwise
  // left as it is. A closing panel closes its practice sheet.
  void show();
  void hide();
  // The opened video's audios are asked for and the list starts loading again.
  void startForVideo(const std::string& videoId);
  // The page is left: the practice audio stops (ref_playAudiosExe false, ref_exerciciosExeID
  // "") and an open panel slides closed.
  void stopAndClose();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tonvika
