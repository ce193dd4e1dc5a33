#include "app/tutorial.h"

#include <array>
#include <utility>

#include "shell/elements.h"
#include "shell/local_store.h"

namespace tonvika {
namespace {

// Where the animation waits, and which page takes the touch there. There is no page 3.
constexpr std::array<std::pair<int, int>, 5> kPauses = {
    {{1, 0}, {20, 1}, {40, 2}, {60, 4}, {80, 5}}};
constexpr int kLastPage = 6;

}  // namespace

TutorialScreen::TutorialScreen(rt::Runtime& runtime, const AppState& state,
                               rt::KeyValueStore& store, std::function<void()> onDone)
    : runtime_(runtime),
      state_(state),
      store_(store),
      onDone_(std::move(onDone)),
      fourThree_(state.ref_resolution == "noWide"),
      view_(runtime.art().make(fourThree_ ? "tutorial_4_3_mc" : "tutorial_mc")) {
  view_->setName(fourThree_ ? "tutorial_4_3_mc" : "tutorial_mc");
  for (auto [frame, page] : kPauses)
    view_->setFrameScript(frame, [this, page = page] { pauseOn(page); });
  view_->setFrameScript(kEnd, [this] { holdLastPage(); });
}

double TutorialScreen::designHeight() const { return fourThree_ ? 1440 : 1920; }

rt::DisplayObject& TutorialScreen::background() const {
  return element(*view_, fourThree_ ? "tutorial_4_3_fundo" : "tutorial_fundo");
}

std::string TutorialScreen::pageName(int page) const {
  return std::string(fourThree_ ? "tutorial_4_3_pagina_" : "tutorial_pagina_") +
         std::to_string(page);
}

void TutorialScreen::start() {
  view_->gotoAndStop(1);
  pauseOn(kPauses.front().second);
}

void TutorialScreen::pauseOn(int page) {
  view_->stop();
  pageTouch_ =
      element(*view_, pageName(page)).addListener(rt::EventType::TouchDown, [this](rt::Event&) {
        pageTouch_.remove();
        view_->play();
      });
}

// The last page has arrived; without a pause here it would be gone as soon as it is seen.
void TutorialScreen::holdLastPage() {
  view_->stop();
  pageTouch_ = element(*view_, pageName(kLastPage))
                   .addListener(rt::EventType::TouchDown, [this](rt::Event&) { finish(); });
  lastPageEnd_ = runtime_.scheduler().after(kLastPageMs, [this] { finish(); });
}

// Nothing is stored before this point: a start that is quit halfway shows the tutorial again.
void TutorialScreen::finish() {
  pageTouch_.remove();
  lastPageEnd_.cancel();
  store_.set(local_store::kStatus, "ok");
  store_.set(local_store::kLastAccess, state_.str_hoje);
  store_.set(local_store::kVersion, state_.ref_versao);
  store_.flush();
  runtime_.device().setAutoRotate(true);
  onDone_();
}

}  // namespace tonvika
