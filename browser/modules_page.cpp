#include "browser/modules_page.h"

#include "shell/elements.h"
#include "shell/scaling.h"

#include "browser/list_screen.h"

namespace tonvika {

namespace {

constexpr const char* kTitleLabel = "label_titulo_exerciciosCompradosModulos";
constexpr const char* kLocale = "pt-BR";

void fillModuleItem(rt::MovieClip& item, const net::ModuleRecord& record, const AppState&) {
  element<rt::TextField>(item, "listas_exercicio_modulos_tit").setText(record.modulo);
  element<rt::TextField>(item, "listas_exercicio_modulos_desc").setText(record.descricao);
}

// A loop-built list whose scroller is set up after the face's first answer, even an empty one.
ListSettings moduleSettings(double visibleHeight) {
  ListSettings s;
  s.holder = "listas_exerciciosCompradosModulos";
  s.itemContainer = "exercicios_comprados_modulos_mc";
  s.loadingPanel = "exercicios_load_error_comprados_modulos_mc";
  s.label = "label_exercicios_comprados_modulos_load_error";
  s.itemSymbol = "listas_exercicio_modulos_button_mc";
  s.build = BuildOrder::Loop;
  s.gapDivisor = 400;
  s.tapTolerance = kModuleTapTolerance;
  s.scrollerFlag = &AppState::ref_Drag_exercicios_compradosModulos;
  s.scrollerWhenEmpty = true;
  s.visibleHeight = visibleHeight;
  s.emptyText = kNoModules;
  return s;
}

}  // namespace

// The tab menu is out of view on this page: the list has the screen down to its foot.
ModulesPage::ModulesPage(rt::Runtime& runtime, AppState& state, ListScreen& screen)
    : runtime_(runtime),
      state_(state),
      screen_(screen),
      top_(makeNamed(runtime.art(), "top_exerciciosCompradosModulos_mc",
                     "top_exerciciosCompradosModulos_mc")) {
  resizeMe(*top_, state_.ref_screenResolutionX);
  modules_ = std::make_unique<ModuleList>(
      runtime_, state_, moduleSettings(state_.ref_screenResolutionY - top_->height()),
      ListKind<net::ModuleRecord>{nullptr, fillModuleItem});
  modules_->holder()->setY(
      percentualMargemX(state_, top_->y(), top_->height(), ListScreen::kNarrowGap));
  modules_->setOnOpen([this](std::size_t index) { openModule(index); });

  rt::Sprite& level = screen_.level(Level::ModulesPage);
  level.addChild(modules_->holder());
  level.addChild(top_);
  group_ = {modules_->holder(), top_};
  placeX(group_, 2 * state_.ref_screenResolutionX);
  backPress_ = element(*top_, "bt_top_exerciciosCompradosModulo_voltar_mc")
                   .addListener(rt::EventType::TouchDown, [this](rt::Event&) {
                     onPressbtExerciciosCompradosModulosVoltarDown();
                   });
}

ModulesPage::~ModulesPage() = default;

void ModulesPage::openPack(const net::PackRecord& pack) {
  open_ = true;
  element<rt::TextField>(*top_, kTitleLabel)
      .setText(runtime_.device().upperCase(pack.pack, kLocale));
  modules_->rebuild(net::moduleListUrl(state_, pack.pack));
  rt::Tweener& tweens = runtime_.tweens();
  slideX(tweens, screen_.tabGroup(Tab::Library), 0, offLeft(state_));
  slideX(tweens, screen_.menuGroup(), 0, offLeft(state_));
  slideX(tweens, group_, offRight(state_), 0);
}

// The items stay until the next pack is opened; an answer still on its way is for a pack that
// is no longer in view, and is dropped.
void ModulesPage::onPressbtExerciciosCompradosModulosVoltarDown() {
  if (!open_) return;
  open_ = false;
  modules_->dropAnswers();
  rt::Tweener& tweens = runtime_.tweens();
  slideX(tweens, group_, 0, offRight(state_));
  slideX(tweens, screen_.tabGroup(Tab::Library), offLeft(state_), 0);
  slideX(tweens, screen_.menuGroup(), offLeft(state_), 0);
}

void ModulesPage::openModule(std::size_t index) {
  if (index < modules_->records().size() && onOpenModule_)
    onOpenModule_(modules_->records()[index]);
}

}  // namespace tonvika
