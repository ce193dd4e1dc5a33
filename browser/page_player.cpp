#include "browser/page_player.h"

#include "runtime/http/http.h"

namespace tonvika {

namespace {

constexpr const char* kPlayerQuery = "?rel=0&fs=1&showinfo=1&modestbranding=0";
constexpr const char* kPlayerStyle =
    "background:#333333;overflow:hidden;overflow-x:hidden;overflow-y:hidden;height:100%;width:100%;"
    "position:absolute;top:0px;left:0px;right:0px;bottom:0px";

}  // namespace

int calculaHeigh(double width) { return static_cast<int>(kVideoHeight * width / kVideoWidth); }

// The src attribute follows the height's closing quote with no space between.
std::string getHTML5Player(const std::string& path_youtubeEmbed, const std::string& id) {
  return std::string(R"(<iframe id="player" type="text/html" width="100%" height="100%")") +
         "src=\"" + path_youtubeEmbed + rt::escapeHtml(rt::percentEncode(id)) + kPlayerQuery +
         "\" style=\"" + kPlayerStyle + "\"> </iframe>";
}

PagePlayer::PagePlayer(rt::Runtime& runtime) : runtime_(runtime), stageWeb_(runtime.webView()) {}

// The web view outlives the list screen: it must not call back into it, nor stand over the
// next face.
PagePlayer::~PagePlayer() {
  if (shown_) {
    stageWeb_.setFocusListener(nullptr);
    stageWeb_.detach();
  }
  if (orientationHeld_) runtime_.device().setAutoRotate(true);
}

void PagePlayer::dropSnapshots() {
  for (const Container& c : containers_) c.targetBitmap->setPicture(nullptr);
}

void PagePlayer::show(rt::Sprite& holder, rt::Rect viewport, const std::string& html) {
  Container c{std::make_shared<rt::Sprite>(), std::make_shared<rt::Bitmap>()};
  auto targetBar = std::make_shared<rt::Sprite>();
  targetBar->setName("targetBar");
  c.targetBitmap->setName("targetBitmap");
  c.targetBitmap->setSmoothing(true);
  targetBar->addChild(c.targetBitmap);
  c.player->addChild(targetBar);
  holder.addChild(c.player);
  containers_.push_back(std::move(c));

  ++generation_;
  shown_ = true;
  stageWeb_.setViewport(viewport);
  // Loaded while detached, the page starts at the attach: attached first, the view would start
  // the page it showed last (a frozen one, say) on its way to this one.
  stageWeb_.loadHtml(html);
  stageWeb_.attach();
  stageWeb_.setFocusListener([this](bool focused) { followOrientation(!focused); });
}

std::function<void()> PagePlayer::showOnceAtRest(rt::Sprite& holder, rt::Rect viewport,
                                                 std::string html) {
  return [this, &holder, viewport, html = std::move(html), opening = ++openings_] {
    if (opening == openings_) show(holder, viewport, html);
  };
}

void PagePlayer::followOrientation(bool on) {
  orientationHeld_ = !on;
  runtime_.device().setAutoRotate(on);
}

void PagePlayer::leave(double cleanUpMs) {
  ++openings_;
  if (!shown_) return;
  shown_ = false;
  Container& shownPage = containers_.back();
  // The picture is as large as the viewport and stands where the web view stood.
  shownPage.targetBitmap->setPicture(stageWeb_.snapshot());
  stageWeb_.setFocusListener(nullptr);
  stageWeb_.detach();
  // Following comes back once the leaving steps are done: a device held sideways then turns.
  if (orientationHeld_)
    followAgain_ = runtime_.scheduler().after(0, [this] { followOrientation(true); });

  cleanUps_.erase(std::remove_if(cleanUps_.begin(), cleanUps_.end(),
                                 [](const rt::Subscription& s) { return !s.active(); }),
                  cleanUps_.end());
  cleanUps_.push_back(runtime_.scheduler().after(
      cleanUpMs, [this, generation = generation_, player = shownPage.player] {
        cleanUp(generation, player);
      }));
}

// A page opened since has the web view now: only the left page's picture goes.
void PagePlayer::cleanUp(std::uint64_t generation, const std::shared_ptr<rt::Sprite>& player) {
  removeContainer(player);
  if (generation != generation_) return;
  stageWeb_.detach();
  stageWeb_.loadHtml("");
}

void PagePlayer::removeContainer(const std::shared_ptr<rt::Sprite>& player) {
  if (auto* parent = player->parent()) parent->removeChild(player.get());
  containers_.erase(std::remove_if(containers_.begin(), containers_.end(),
                                   [&](const Container& c) { return c.player == player; }),
                    containers_.end());
}

rt::Bitmap* PagePlayer::targetBitmap() const {
  return containers_.empty() ? nullptr : containers_.back().targetBitmap.get();
}

}  // namespace tonvika
