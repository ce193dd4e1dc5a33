#include "browser/exercises_page.h"

#include "shell/elements.h"
#include "shell/scaling.h"

#include "browser/list_screen.h"

namespace tonvika {

namespace {

constexpr const char* kLocale = "pt-BR";
constexpr double kDesignWidth = 1080;
constexpr double kLoadingLabelY = 150;

void fillExerciseItem(rt::MovieClip& item, const net::AudioRecord& record, const AppState&) {
  element<rt::TextField>(item, "listas_exerciciosExe_tit").setText(record.titulo);
  element<rt::TextField>(item, "listas_exerciciosExe_desc").setText(record.descricao);
}

// A loop-built list that the page drags itself, set up after the face's first answer.
ListSettings exerciseSettings() {
  ListSettings s;
  s.holder = "listas_ExerciciosExe";
  s.itemContainer = "exerciciosExe_mc";
  s.loadingPanel = "exerciciosExe_load_error_mc";
  s.label = "label_exerciciosExe_load_error";
  s.itemSymbol = "listas_exerciciosExe_button_mc";
  s.build = BuildOrder::Loop;
  s.gapDivisor = 400;
  s.tapTolerance = kExerciseTapTolerance;
  s.scrolling = Scrolling::ByPage;
  s.scrollerFlag = &AppState::ref_Drag_exerciciosExe;
  s.scrollerWhenEmpty = true;
  s.emptyText = kNoExercises;
  s.labelY = kLoadingLabelY;
  return s;
}

}  // namespace

// From the bottom of the stacking order up: the exercise list, the mask that it passes under,
// the top bar, the content holder, the player holder.
ExercisesPage::ExercisesPage(rt::Runtime& runtime, AppState& state, ListScreen& screen,
                             PagePlayer& player, ElementGroup modulesPage,
                             std::string path_youtubeEmbed, PlayNote playNote)
    : runtime_(runtime),
      state_(state),
      screen_(screen),
      pagePlayer_(player),
      modulesPage_(std::move(modulesPage)),
      path_youtubeEmbed_(std::move(path_youtubeEmbed)),
      audioPlayer_(runtime, state),
      sheet_(runtime, state, audioPlayer_, std::move(playNote)) {
  top_ = makeNamed(runtime_.art(), "top_exerciciosExe_mc", "top_exerciciosExe_mc");
  resizeMe(*top_, state_.ref_screenResolutionX);
  conteudoExerciciosExeY_ =
      percentualMargemX(state_, top_->y(), top_->height(), ListScreen::kWideGap);
  buildContent();
  buildPlayerHolder();
  buildList();
  buildMask();

  rt::Sprite& level = screen_.level(Level::ExercisesPage);
  for (const auto& element : {rt::DisplayObjectPtr(exercises_->holder()),
                              rt::DisplayObjectPtr(mask_), rt::DisplayObjectPtr(top_),
                              rt::DisplayObjectPtr(content_), rt::DisplayObjectPtr(playerHolder_)})
    level.addChild(element);
  sheet_.place(level, "cantar_exerciciosExe_mc");
  group_ = {mask_, top_, content_, playerHolder_, exercises_->holder()};
  placeX(group_, 2 * state_.ref_screenResolutionX);
  backPress_ = element(*top_, "bt_top_exerciciosExe_voltar_mc")
                   .addListener(rt::EventType::TouchDown,
                                [this](rt::Event&) { onPressbtExerciciosExeVoltarDown(); });
}

ExercisesPage::~ExercisesPage() = default;

// The video's placeholder, which the web view covers once it shows, and the title block under
// it; each is fitted to the width on its own, the holder itself is not scaled.
void ExercisesPage::buildContent() {
  const double W = state_.ref_screenResolutionX;
  content_ = namedSprite("exerciciosExe_conteudo_mc");
  content_->setY(conteudoExerciciosExeY_);
  auto placeholder = makeNamed(runtime_.art(), "infos_exerciciosExe_load_error_mc",
                               "infos_exerciciosExe_load_error_mc");
  resizeMe(*placeholder, W);
  content_->addChild(placeholder);
  titleBlock_ =
      makeNamed(runtime_.art(), "info_exerciciosExe_tit_desc_mc", "info_exerciciosExe_tit_desc_mc");
  resizeMe(*titleBlock_, W);
  titleBlock_->setY(percentualMargemX(state_, 0, calculaHeigh(W), ListScreen::kWideGap));
  content_->addChild(titleBlock_);
}

void ExercisesPage::buildPlayerHolder() {
  playerHolder_ = namedSprite("exercicios_player_mc");
  rt::MovieClip& playerView = *audioPlayer_.view();
  playerView.setName("exerciciosExe_player_mc");
  playerView.setY(state_.ref_screenResolutionY * ListScreen::kNarrowGap * 2 / 100);
  playerHolder_->addChild(audioPlayer_.view());
  resizeMe(*playerHolder_, state_.ref_screenResolutionX);
  playerHolder_->setY(percentualMargemX(
      state_, titleBlock_->y(), titleBlock_->height() + top_->height(), ListScreen::kWideGap));
}

void ExercisesPage::buildList() {
  const double H = state_.ref_screenResolutionY;
  exercises_ = std::make_unique<ExerciseList>(
      runtime_, state_, exerciseSettings(),
      ListKind<net::AudioRecord>{net::readAudioList, nullptr, fillExerciseItem});
  listasExercicioExeY_ = percentualMargemX(state_, playerHolder_->y(), playerHolder_->height(),
                                           ListScreen::kNarrowGap);
  exercises_->holder()->setY(listasExercicioExeY_ + H * ListScreen::kNarrowGap / 100);
  taps_ = std::make_unique<AudioTaps>(state_, &AppState::ref_playExerciciosExe, audioPlayer_,
                                      *exercises_);
  exercises_->setOnOpen([this](std::size_t index) { onTapExercise(index); });
  exercises_->setOnSettled([this] { onSettled(); });
}

// The drag is set up by the face's first answer, empty or not.
void ExercisesPage::onSettled() {
  taps_->selectLast();
  if (exercises_->state() == ListState::Failed || state_.ref_Drag_exerciciosExe != 0) return;
  drag_exerciciosExe();
  state_.ref_Drag_exerciciosExe = 1;
}

// The mask reaches from the screen's top to the list's: a list dragged up passes under it.
void ExercisesPage::buildMask() {
  const double W = state_.ref_screenResolutionX;
  mask_ = std::make_shared<rt::Bitmap>();
  mask_->setName("mask_top_exerciciosExe");
  mask_->setVector("browser/mask_exerciciosExe.svg", kDesignWidth,
                   exercises_->holder()->y() * kDesignWidth / W);
  resizeMeImg(*mask_, W);
}

// The list's visible height runs from the list's top to the screen's foot.
void ExercisesPage::drag_exerciciosExe() {
  const double H = state_.ref_screenResolutionY;
  double visibleHeight = H - (listasExercicioExeY_ + H / 400);
  drag_ = std::make_unique<rt::EasedDrag>(
      runtime_, elementPtr<rt::Sprite>(*exercises_->holder(), "exerciciosExe_mc"),
      *exercises_->holder(), kDragDivisor, visibleHeight);
}

// The list of the module opened before goes back to its top.
void ExercisesPage::openModule(const net::ModuleRecord& module) {
  element<rt::TextField>(*top_, "label_titulo_exerciciosExe")
      .setText(runtime_.device().upperCase(module.modulo, kLocale));
  element<rt::TextField>(*titleBlock_, "label_titulo_ExerciciosExe").setText(module.modulo);
  element<rt::TextField>(*titleBlock_, "label_descricao_ExerciciosExe").setText(module.descricao);
  state_.ref_videoID = module.id_video;
  exercises_->rebuild(net::exerciseListUrl(state_, module.modulo));
  taps_->clearSelection();
  if (drag_) drag_->resetToTop();
  open_ = true;
  pagePlayer_.dropSnapshots();
  rt::Tweener& tweens = runtime_.tweens();
  slideX(tweens, modulesPage_, 0, offLeft(state_));
  const double W = state_.ref_screenResolutionX;
  slideX(tweens, group_, offRight(state_), 0, kSlideMs,
         pagePlayer_.showOnceAtRest(
             *content_, {0, conteudoExerciciosExeY_, W, static_cast<double>(calculaHeigh(W))},
             getHTML5Player(path_youtubeEmbed_, state_.ref_videoID)));
}

void ExercisesPage::onTapExercise(std::size_t index) {
  taps_->onTap(index, net::exerciseAudioUrl(state_, exercises_->records().at(index).nome_arquivo));
}

void ExercisesPage::stopAudio() {
  taps_->idleSelected();
  audioPlayer_.setPosition(0);
  state_.ref_playExerciciosExe = false;
  state_.ref_exerciciosExeID = "";
  audioPlayer_.stop();
}

// A touch before the video shows brings the modules page back from where the slides have got
// to, and no web view comes afterwards. Exercises still on their way are dropped.
void ExercisesPage::onPressbtExerciciosExeVoltarDown() {
  if (!open_) return;
  open_ = false;
  sheet_.close();
  stopAudio();
  exercises_->dropAnswers();
  bool videoShown = pagePlayer_.shown();
  pagePlayer_.leave(kSlideMs);
  rt::Tweener& tweens = runtime_.tweens();
  if (videoShown) {
    slideX(tweens, group_, 0, offRight(state_));
    slideX(tweens, modulesPage_, offLeft(state_), 0);
  } else {
    slideXFromHere(tweens, group_, offRight(state_));
    slideXFromHere(tweens, modulesPage_, 0);
  }
}

}  // namespace tonvika
