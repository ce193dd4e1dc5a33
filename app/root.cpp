#include "app/root.h"

#include "shell/date_text.h"
#include "shell/local_store.h"
#include "shell/scaling.h"

#include "net/api.h"
#include "net/registration.h"

#include "piano/key_table.h"
#include "piano/piano_samples.h"
#include "piano/piano_screen.h"

#include "app/portrait_screen.h"
#include "app/tutorial.h"
#include "app/version_check.h"

namespace tonvika {

std::string resolutionClass(double width, double height) {
  return height / width < 1.55555 ? "noWide" : "Wide";
}

std::shared_ptr<PianoScreen> makeLandscapeFace(rt::Runtime& runtime, AppState& state,
                                               PianoSamples& samples) {
  auto screen = std::make_shared<PianoScreen>(runtime, state, samples);
  screen->closeGearMenu();
  screen->clearNoteDisplay();
  return screen;
}

Root::Root(rt::Runtime& runtime, AppSettings settings)
    : runtime_(runtime), settings_(std::move(settings)) {}

Root::~Root() {
  if (orientationRegistered_) runtime_.device().setOrientationListener(nullptr);
}

void Root::start() {
  samples_ = std::make_unique<PianoSamples>(runtime_.audio(), runtime_.assetDir());
  enter(Step::StartUp);
}

void Root::playOn() {
  switch (step_) {
    case Step::StartUp: goTo(Step::PassThrough); break;
    case Step::PassThrough: goTo(Step::FirstRunGate); break;
    case Step::FirstRunGate: goTo(Step::PortraitFace); break;
    case Step::PortraitFace:
    case Step::LandscapeFace: break;  // only turning the device moves the faces
  }
}

void Root::goTo(Step step) {
  if (step == step_) return;
  Step left = step_;
  step_ = step;
  leave(left);
  enter(step);
}

void Root::enter(Step step) {
  switch (step) {
    case Step::StartUp: enterStartUp(); break;
    case Step::PassThrough: playOn(); break;
    case Step::FirstRunGate: enterFirstRunGate(); break;
    case Step::PortraitFace: enterPortrait(); break;
    case Step::LandscapeFace: enterLandscape(); break;
  }
}

// The version check stays on top while it slides out (versionCheckGone removes it); the other
// screens go with their step at once.
void Root::leave(Step step) {
  if (step == Step::FirstRunGate && tutorial_) {
    removeView(tutorial_->view());
    retire(std::move(tutorial_));
  } else if (step == Step::PortraitFace && vertical_) {
    removeView(vertical_->view());
    retire(std::move(vertical_));
  } else if (step == Step::LandscapeFace && piano_mc_) {
    removeView(piano_mc_->view());
    retire(std::move(piano_mc_));
  }
}

// The first three steps are drawn upright, however the device is held: orientation counts
// only from the portrait face on.
void Root::enterStartUp() {
  runtime_.device().rotation().lock(rt::Orientation::Upright);
  state_.ref_screenResolutionX = runtime_.device().uprightWidth();
  state_.ref_screenResolutionY = runtime_.device().uprightHeight();
  store_ = runtime_.stores().open(local_store::kName);
  state_.ref_resolution =
      resolutionClass(state_.ref_screenResolutionX, state_.ref_screenResolutionY);
  net::setServerBases(state_, settings_.path_server);

  registration_ = std::make_unique<net::Registration>(runtime_.http(), *store_, settings_,
                                                      [this] { onRegistered(); });
  check_server_ = std::make_shared<VersionCheckScreen>(
      runtime_, state_, *registration_, settings_, [this] { playOn(); },
      [this] { versionCheckGone(); });
  resizeInside(state_, *check_server_->view(), state_.ref_screenResolutionY, 1920,
               check_server_->background());
  addScreen(check_server_->view());
  check_server_->start();
}

// The screen leaves the way it leaves on a matching version; later registrations only store.
void Root::onRegistered() {
  if (step_ != Step::StartUp || !check_server_) return;
  check_server_->leave();
  playOn();
}

void Root::versionCheckGone() {
  if (!check_server_) return;
  removeView(check_server_->view());
  retire(std::move(check_server_));
}

void Root::enterFirstRunGate() {
  state_.str_hoje = dateText(runtime_.device().today());
  if (local_store::read(*store_, local_store::kStatus).empty()) {
    runtime_.device().setAutoRotate(false);
    tutorial_ = std::make_shared<TutorialScreen>(runtime_, state_, *store_, [this] { playOn(); });
    resizeInside(state_, *tutorial_->view(), state_.ref_screenResolutionY,
                 tutorial_->designHeight(), tutorial_->background());
    addScreen(tutorial_->view());
    tutorial_->start();
    return;
  }
  state_.cookie_dt_ultimo_acesso = local_store::read(*store_, local_store::kLastAccess);
  store_->set(local_store::kLastAccess, state_.str_hoje);
  store_->flush();
  runtime_.device().setAutoRotate(true);
  playOn();
}

void Root::enterPortrait() {
  bool firstEntry = !orientationRegistered_;
  if (firstEntry) {
    runtime_.device().setOrientationListener([this](rt::Orientation o) { onChange(o); });
    orientationRegistered_ = true;
  }
  // The practice sheets' "Nota inicial" sounds the piano's sample of the note.
  vertical_ = std::make_shared<PortraitScreen>(runtime_, state_, settings_, [this](int midiNote) {
    runtime_.audio().playSample(samples_->sample(midiNote - KeyTable::kFirstMidiNote));
  });
  addScreen(vertical_->view());
  // A device already held sideways turned the screen before anyone listened (as the first-run
  // gate or the tutorial switched rotation back on): it goes to the piano now.
  if (firstEntry) onChange(runtime_.device().orientation());
}

void Root::enterLandscape() {
  piano_mc_ = makeLandscapeFace(runtime_, state_, *samples_);
  addScreen(piano_mc_->view());
  if (piano_mc_->fillsScreen()) return;
  piano_fundo_flat_ = std::make_shared<rt::Shape>();
  piano_fundo_flat_->setName("piano_fundo_flat");
  piano_fundo_flat_->fillRect({0, 0, state_.ref_screenResolutionY, state_.ref_screenResolutionX},
                              kPianoBackground);
  runtime_.stage().addChildAt(piano_fundo_flat_, 0);
}

// A half turn within a face (upright to upside down, left to right) is no face switch: the face
// and its tab flags stay as they are.
void Root::onChange(rt::Orientation to) {
  switch (to) {
    case rt::Orientation::Upright:
    case rt::Orientation::UpsideDown:
      if (step_ != Step::PortraitFace) portraitView();
      break;
    case rt::Orientation::RotatedRight:
    case rt::Orientation::RotatedLeft:
      if (step_ != Step::LandscapeFace) landscapeView();
      break;
    default: break;
  }
}

void Root::portraitView() {
  if (piano_fundo_flat_) {
    removeView(piano_fundo_flat_);
    piano_fundo_flat_.reset();
  }
  state_.bt_ListasVideos = true;
  state_.bt_ListasTransmissoes = false;
  state_.bt_ListasExercicios = false;
  if (piano_mc_) piano_mc_->stopBannerTimer();
  goTo(Step::PortraitFace);
}

// The portrait face goes with its players, whose audio stops with them: no audio plays on
// without the screen that controls it.
void Root::landscapeView() {
  if (runtime_.webView().attached()) runtime_.webView().detach();
  if (vertical_) vertical_->listas_mc().videoPage().stopBannerTimer();
  state_.ref_playAudiosExe = false;
  state_.ref_playExerciciosExe = false;
  state_.ref_exerciciosExeID = "";
  state_.ref_Drag_videos = 0;
  state_.ref_Drag_transmissoes = 0;
  state_.ref_Drag_exercicios_comprados = 0;
  state_.ref_Drag_exercicios_compradosModulos = 0;
  state_.ref_Drag_exerciciosExe = 0;
  goTo(Step::LandscapeFace);
}

// A new screen goes beneath a version check that is still sliding out.
void Root::addScreen(const rt::DisplayObjectPtr& view) {
  rt::Stage& stage = runtime_.stage();
  if (check_server_) {
    if (auto index = stage.childIndex(check_server_->view().get())) {
      stage.addChildAt(view, *index);
      return;
    }
  }
  stage.addChild(view);
}

void Root::removeView(const rt::DisplayObjectPtr& view) {
  if (auto* parent = view->parent()) parent->removeChild(view.get());
}

void Root::retire(std::shared_ptr<void> screen) {
  retired_.push_back(std::move(screen));
  if (!retiredCleanup_.active())
    retiredCleanup_ = runtime_.scheduler().after(0, [this] { retired_.clear(); });
}

}  // namespace tonvika
