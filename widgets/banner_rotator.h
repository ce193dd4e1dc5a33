// The banner rotator: a strip fed by the content server that shows one banner at a time (a
// picture over the artwork's headline, title and description), moves to the next banner
// every 20 seconds and opens the banner's link in the browser on a touch-down. The piano's
// banner_mc (timer myTimer) and the video page's banner_app_mc (timer myTimerApp) both use it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/runtime.h"

#include "shell/app_state.h"

#include "net/api.h"

namespace tonvika {

// Where the parts of a banner are in its artwork; the two banners differ only in these.
struct BannerLayout {
  std::string chamada = "banner_chamada";
  std::string titulo = "banner_titulo";
  std::string descricao = "banner_descricao";
  std::string touchArea = "bt_banner";
  double pictureY = 0;  // pictures cover the touch area from this far below the banner's origin
};

class BannerRotator {
 public:
  static constexpr double kChangeMs = 20000;  // tempo_troca

  // Sends the banner request and starts the change timer at once. The banner's artwork must
  // outlive the rotator.
  BannerRotator(rt::Runtime& runtime, const AppState& state, rt::Sprite& banner,
                BannerLayout layout = {});
  BannerRotator(const BannerRotator&) = delete;
  BannerRotator& operator=(const BannerRotator&) = delete;

  // The face that shows the banner is left: no more changes.
  void stopTimer() { timer_.stop(); }
  bool timerRunning() const { return timer_.running(); }

 private:
  void onListArrived(const std::string& body);
  void readList();
  void onTick();
  std::string pictureUrl(const net::BannerRecord& record) const;  // "" for none or a refused name
  void fetchPicture();
  bool skipRecord();
  int recordCount() const { return static_cast<int>(records_.size()); }  // num_banners
  int nextRecord(int index) const { return index + 1 == recordCount() ? 0 : index + 1; }
  void showPicture(int index, rt::PicturePtr picture);
  void fitToBox(rt::Bitmap& bitmap) const;
  void onPressBanner();

  rt::Runtime& runtime_;
  const AppState& state_;
  rt::Sprite& banner_;
  BannerLayout layout_;
  rt::TextField& chamada_;
  rt::TextField& titulo_;
  rt::TextField& descricao_;

  std::vector<net::BannerRecord> records_;  // banners
  // num_ref_banner: the record whose picture is fetched next
  int fetchIndex_ = 0;
  std::string link_;  // banner_ref_link: where the shown banner leads

  std::shared_ptr<rt::Bitmap> shownPicture_;  // the newest; the one it covers is released
  rt::Rect pictureBox_;                       // where pictures show, in the banner's units
  int failuresInARow_ = 0;                    // a whole round of them waits for the next tick
  rt::HttpRequest listRequest_;
  std::optional<net::ListParse<net::BannerRecord>> listParse_;  // of the list being read
  rt::Subscription readingOn_;                                  // of a long list
  rt::HttpRequest pictureRequest_;  // one at a time: a slow picture is not asked for again
  rt::ListenerHandle touchAreaPress_;
  rt::Timer timer_;  // myTimer on the piano, myTimerApp on the video page
};

}  // namespace tonvika
