// The video page ("INFORMAÇÕES"): the player area where the video plays in the list screen's web
// view, the page's banner banner_app_mc under it, the title block, the long text that follows
// the finger, and the practice-audio panel at the foot. A touch-up on a lesson video or on a
// testimonial fills it and slides it in over its tab; the back button slides it away and brings
// that tab back. It is built with the list screen and waits out of view at x 2W.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "runtime/runtime.h"
#include "runtime/scroll/eased_drag.h"

#include "shell/app_state.h"

#include "net/api.h"

#include "widgets/banner_rotator.h"

#include "browser/page_player.h"
#include "browser/page_slide.h"
#include "browser/video_audios.h"

namespace tonvika {

class ListScreen;
enum class Tab;

class VideoPage {
 public:
  static constexpr double kLeaveMs = 2200;
  static constexpr double kTextSize = 37;
  static constexpr double kTextWidth = 1050;

  // Builds the page out of view at the list screen's video-page level, its banner with it.
  VideoPage(rt::Runtime& runtime, AppState& state, ListScreen& screen, PagePlayer& player,
            std::string path_youtubeEmbed, PlayNote playNote = {});
  ~VideoPage();
  VideoPage(const VideoPage&) = delete;
  VideoPage& operator=(const VideoPage&) = delete;

  // A touch-up on the item of a lesson video or of a testimonial, `from` the tab it is on.
  void onPress_btVideoUp(const net::VideoRecord& record, rt::DisplayObject& item, Tab from);
  // The touch-down on the back button.
  void onPressbtInicioDown();

  // The portrait face is left: the banner's myTimerApp stops.
  void stopBannerTimer() { banner_->stopTimer(); }
  bool bannerTimerRunning() const { return banner_->timerRunning(); }

  // Open from the opening touch until the back touch.
  bool isOpen() const { return open_; }
  double conteudosY() const { return conteudosY_; }
  double dragHeighTexto() const { return drag_ ? drag_->visibleHeight() : 0; }
  double dragUpTexto() const { return drag_ ? drag_->lowestY() : 0; }
  const rt::EasedDrag* textDrag() const { return drag_.get(); }
  VideoAudios& audios() { return *audios_; }

 private:
  void open(Tab from);
  void fill(const net::VideoRecord& record);
  void resizeText(rt::TextField& field, double width);
  void dragTexto();
  void buildContent(PlayNote playNote);
  void buildText();

  rt::Runtime& runtime_;
  AppState& state_;
  ListScreen& screen_;
  PagePlayer& pagePlayer_;
  std::string path_youtubeEmbed_;

  std::shared_ptr<rt::MovieClip> top_;         // top_info_mc
  std::shared_ptr<rt::Sprite> content_;        // info_conteudo_mc
  std::shared_ptr<rt::Sprite> textBackdrop_;   // info_texto_fundo_mc
  std::shared_ptr<rt::Sprite> textContainer_;  // infos_texto_mc
  std::shared_ptr<rt::TextField> label_texto_;
  std::shared_ptr<rt::MovieClip> titleBlock_;  // info_tit_desc_mc
  std::shared_ptr<rt::MovieClip> bannerView_;  // banner_app_mc
  ElementGroup group_;                         // what slides, the top mask last
  std::unique_ptr<BannerRotator> banner_;
  std::unique_ptr<VideoAudios> audios_;
  std::unique_ptr<rt::EasedDrag> drag_;
  rt::ListenerHandle backPress_;

  double conteudosY_ = 0;
  // The long text's size, fixed by the first fit to the width (size_redimInfosTexto, with
  // ref_redimInfosTexto saying it is fixed).
  std::optional<double> textSize_;
  bool open_ = false;
};

}  // namespace tonvika
