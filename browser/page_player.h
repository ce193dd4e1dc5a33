// The player of the list screen's pages: the embedded video player's HTML text, the height of
// the player area, and the screen's one web view (stageWeb) as a page shows it. A web view
// lies above all drawn content and cannot slide, so it is attached only once its page has
// come to rest, and on leaving a still picture of it (targetBitmap) takes its place for the
// slide. The video page and a module's exercises page share it; only one of them is open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/runtime.h"

namespace tonvika {

// The player's design size.
inline constexpr double kVideoWidth = 1080;  // videoW
inline constexpr double kVideoHeight = 608;  // videoH

// The player's height for a width: int(608 x width / 1080).
int calculaHeigh(double width);

// The player's HTML text for a video id: one iframe of the embed address. The id comes from the
// server, so it is encoded as a path segment and then escaped for the attribute: a record can
// never add markup, attributes or another address. A plain id (letters, digits, "-", "_") is
// put in unchanged.
std::string getHTML5Player(const std::string& path_youtubeEmbed, const std::string& id);

class PagePlayer {
 public:
  static constexpr double kCleanUpMs = 2000;

  explicit PagePlayer(rt::Runtime& runtime);
  ~PagePlayer();
  PagePlayer(const PagePlayer&) = delete;
  PagePlayer& operator=(const PagePlayer&) = delete;

  // A page opens: the still picture that a page left behind goes at once.
  void dropSnapshots();
  // The page has come to rest: a new player container at y 0 in `holder` with the snapshot
  // holder targetBar and an empty targetBitmap in it; the web view on `viewport` (screen
  // pixels, the container's place), attached and loaded with `html`. While the web view has the
  // input focus the app does not follow the device's orientation.
  void show(rt::Sprite& holder, rt::Rect viewport, const std::string& html);
  // A page starts its opening slide: the call returned, run when the slide has ended, shows
  // the video there, unless the page has been left or another has opened since.
  std::function<void()> showOnceAtRest(rt::Sprite& holder, rt::Rect viewport, std::string html);
  // The page is left: the web view's picture stands in targetBitmap where it was, the web view
  // is detached. cleanUpMs later the picture is freed and the web view made fresh (blank, not
  // attached), unless a newer page has shown it meanwhile. Nothing happens when not shown.
  void leave(double cleanUpMs = kCleanUpMs);
  // Whether this player's web view is attached now.
  bool shown() const { return shown_; }
  // The newest snapshot picture (nullptr before the first show).
  rt::Bitmap* targetBitmap() const;

 private:
  struct Container {
    std::shared_ptr<rt::Sprite> player;  // holds targetBar, which holds targetBitmap
    std::shared_ptr<rt::Bitmap> targetBitmap;
  };

  void followOrientation(bool on);
  void cleanUp(std::uint64_t generation, const std::shared_ptr<rt::Sprite>& player);
  void removeContainer(const std::shared_ptr<rt::Sprite>& player);

  rt::Runtime& runtime_;
  rt::WebView& stageWeb_;
  std::vector<Container> containers_;  // the shown page's, then those waiting for clean-up
  std::uint64_t generation_ = 0;       // one per show: a clean-up knows whose web view it is
  // one per opening and per leaving: a late slide shows nothing
  std::uint64_t openings_ = 0;
  bool shown_ = false;
  bool orientationHeld_ = false;  // following switched off while the web view has the focus
  std::vector<rt::Subscription> cleanUps_;
  rt::Subscription followAgain_;
};

}  // namespace tonvika
