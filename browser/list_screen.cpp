#include "browser/list_screen.h"

#include "shell/elements.h"
#include "shell/scaling.h"

namespace tonvika {

namespace {

constexpr rt::Color kHighlight = 0x3C5877;
constexpr double kDesignWidth = 1080;
constexpr double kHighlightHeight = 170;
constexpr double kLogoRise = 20;
constexpr double kLibraryX = 840;
constexpr double kTabWidth = 240;
constexpr double kMiddleTabWidth = 300;
constexpr double kTopMaskHeight = 165;
constexpr double kMenuMaskHeight = 180;

}  // namespace

ListScreen::ListScreen(rt::Runtime& runtime, AppState& state, const AppSettings& settings,
                       const PlayNote& playNote)
    : runtime_(runtime),
      state_(state),
      view_(std::make_shared<rt::Sprite>()),
      pagePlayer_(runtime) {
  view_->setName("listas_mc");
  for (auto& level : levels_) {
    level = std::make_shared<rt::Sprite>();
    view_->addChild(level);
  }
  // The panel is built closed, whatever the last list screen left in the flag.
  state_.bt_InfosApp = false;
  today_ = runtime_.device().formatDate(runtime_.device().today(), "pt-BR", kDatePattern);
  tabs_[0].flag = &AppState::bt_ListasVideos;
  tabs_[1].flag = &AppState::bt_ListasTransmissoes;
  tabs_[2].flag = &AppState::bt_ListasExercicios;

  buildBackground();
  buildTabMenu();
  buildInfoPanel();
  buildVideosTab();
  videoPage_ =
      std::make_unique<VideoPage>(runtime_, state_, *this, pagePlayer_, settings.path_youtubeEmbed,
                                  playNote);
  buildTestimonialsTab();
  buildLibraryTab();
  buildLibraryPages(settings, playNote);
  loadButtons();
  videos_->setOnOpen([this](std::size_t i) { openFromList(*videos_, i, Tab::Videos); });
  testimonials_->setOnOpen(
      [this](std::size_t i) { openFromList(*testimonials_, i, Tab::Testimonials); });
}

void ListScreen::openFromList(const VideoList& list, std::size_t index, Tab from) {
  rt::MovieClip* item = list.item(index);
  if (!item || index >= list.records().size()) return;
  videoPage_->onPress_btVideoUp(list.records()[index], *item, from);
}

ListScreen::~ListScreen() = default;

// A tap on a pack opens its modules page, a tap on a module its exercises page.
void ListScreen::buildLibraryPages(const AppSettings& settings, const PlayNote& playNote) {
  modulesPage_ = std::make_unique<ModulesPage>(runtime_, state_, *this);
  exercisesPage_ =
      std::make_unique<ExercisesPage>(runtime_, state_, *this, pagePlayer_, modulesPage_->group(),
                                      settings.path_youtubeEmbed, playNote);
  packs_->setOnOpen([this](std::size_t i) {
    if (i < packs_->records().size()) modulesPage_->openPack(packs_->records()[i]);
  });
  modulesPage_->setOnOpenModule(
      [this](const net::ModuleRecord& module) { exercisesPage_->openModule(module); });
}

rt::Sprite& ListScreen::level(Level level) const {
  return *levels_[static_cast<std::size_t>(level)];
}

const ElementGroup& ListScreen::tabGroup(Tab tab) const { return parts(tab).group; }

void ListScreen::add(Level at, const rt::DisplayObjectPtr& element) { level(at).addChild(element); }

// The background is stretched to the screen, and with it the strip in the bars' colour.
void ListScreen::buildBackground() {
  auto background = runtime_.art().make("fundo_app_mc");
  resizeMe(*background, state_.ref_screenResolutionX, state_.ref_screenResolutionY, false);
  add(Level::Background, background);
}

std::shared_ptr<rt::MovieClip> ListScreen::buildTopBar(Level at, const std::string& symbol) {
  auto bar = runtime_.art().make(symbol);
  resizeMe(*bar, state_.ref_screenResolutionX);
  add(at, bar);
  return bar;
}

std::shared_ptr<rt::MovieClip> ListScreen::buildDateBar(Level at, const std::string& symbol,
                                                        const std::string& label,
                                                        const rt::DisplayObject& topBar) {
  auto bar = runtime_.art().make(symbol);
  element<rt::TextField>(*bar, label).setText(today_);
  resizeMe(*bar, state_.ref_screenResolutionX);
  bar->setY(percentualMargemX(state_, topBar.y(), topBar.height(), kNarrowGap));
  add(at, bar);
  return bar;
}

// The bar along the bottom: each tab's highlight behind its button, the logo on top rising
// above the bar's edge, all scaled as one and placed so that the bar ends at the screen's foot.
void ListScreen::buildTabMenu() {
  menu_ = std::make_shared<rt::Sprite>();
  menu_->setName("menu_botoes_mc");
  addTabButton(Tab::Videos, "menu_bt_videos", 0, kTabWidth);
  double videosWidth = parts(Tab::Videos).button->width();
  addTabButton(Tab::Testimonials, "menu_bt_transmissoes", videosWidth, kMiddleTabWidth);
  addTabButton(Tab::Library, "menu_bt_exercicios", kLibraryX, kTabWidth);
  logo_ = makeNamed(runtime_.art(), "menu_bt_logo", "menu_bt_logo_mc");
  logo_->setMouseChildren(false);
  logo_->setX((kDesignWidth - logo_->height()) / 2);
  logo_->setY(-kLogoRise);
  menu_->addChild(logo_);
  resizeMe(*menu_, state_.ref_screenResolutionX);
  double perc_menu_logo = menu_->height() * 10 / 100;
  btMenuY_ = state_.ref_screenResolutionY - menu_->height() + perc_menu_logo;
  menu_->setY(btMenuY_);
  add(Level::TabMenu, menu_);
  logoPress_ =
      logo_->addListener(rt::EventType::TouchDown, [this](rt::Event&) { onPressbtLogoDown(); });
}

void ListScreen::addTabButton(Tab tab, const std::string& symbol, double x, double width) {
  TabParts& p = parts(tab);
  p.highlight = std::make_shared<rt::Shape>();
  p.highlight->setName(symbol + "_fundo_mc");
  p.highlight->fillRect({x, 0, width, kHighlightHeight}, kHighlight);
  p.highlight->setMouseEnabled(false);
  menu_->addChild(p.highlight);
  p.button = makeNamed(runtime_.art(), symbol, symbol + "_mc");
  p.button->setMouseChildren(false);
  p.button->setX(x);
  menu_->addChild(p.button);
  p.press =
      p.button->addListener(rt::EventType::TouchDown, [this, tab](rt::Event&) { onPressTab(tab); });
}

// The panel waits closed behind the menu mask and the tab menu; open, its lower edge lies on
// the bar's top edge.
void ListScreen::buildInfoPanel() {
  infoPanel_ = makeNamed(runtime_.art(), "menu_bt_logo_informacoes", "menu_bt_logo_informacoes_mc");
  element<rt::TextField>(*infoPanel_, "top_logo_info_texto_versao")
      .setText("Aplicativo Tonvika: versão " + state_.ref_versao);
  resizeMe(*infoPanel_, state_.ref_screenResolutionX);
  infoPanel_->setY(btMenuY_);
  add(Level::InfoPanel, infoPanel_);
  auto mask = buildMask(Level::MenuMask, "mask_menu_botoes", "browser/mask_menu.svg",
                        kMenuMaskHeight, btMenuY_);
  infoPanelClosedY_ = btMenuY_;
  infoPanelOpenY_ = btMenuY_ - infoPanel_->height();
  menuGroup_ = {menu_, mask, infoPanel_};
}

std::shared_ptr<rt::Bitmap> ListScreen::buildMask(Level at, const std::string& name,
                                                  const std::string& svg, double designHeight,
                                                  double y) {
  auto mask = std::make_shared<rt::Bitmap>();
  mask->setName(name);
  mask->setVector(svg, kDesignWidth, designHeight);
  resizeMeImg(*mask, state_.ref_screenResolutionX);
  mask->setY(y);
  add(at, mask);
  return mask;
}

// From the bottom up: the list, the top mask, the top bar, the date bar. The lists take the
// room between their bars and the tab menu.
std::unique_ptr<VideoList> ListScreen::buildDatedTab(Tab tab, Level at, const DatedTabNames& names,
                                                     const MakeVideoList& makeList) {
  auto mask = buildMask(at, names.mask, "browser/mask_top_165.svg", kTopMaskHeight, 0);
  auto top = buildTopBar(at, names.topBar);
  auto date = buildDateBar(at, names.dateBar, names.dateLabel, *top);
  double visible = state_.ref_screenResolutionY - top->height() - date->height() - menu_->height();
  std::unique_ptr<VideoList> list = makeList(runtime_, state_, visible);
  level(at).addChildAt(list->holder(), 0);
  list->holder()->setY(percentualMargemX(state_, date->y(), date->height(), kWideGap));
  parts(tab).group = {top, date, list->holder(), mask};
  return list;
}

void ListScreen::buildVideosTab() {
  state_.ref_videoID = "";
  videos_ = buildDatedTab(
      Tab::Videos, Level::Videos,
      {"mask_top_videos", "top_videos_mc", "data_videos_mc", "label_data_videos"}, makeVideoList);
}

void ListScreen::buildTestimonialsTab() {
  testimonials_ = buildDatedTab(Tab::Testimonials, Level::Testimonials,
                                {"mask_top_transmissoes", "top_transmissoes_mc",
                                 "data_transmissoes_mc", "label_data_transmissoes"},
                                makeTestimonialList);
  placeX(parts(Tab::Testimonials).group, 2 * state_.ref_screenResolutionX);
}

// The library has no date bar and no top mask: its list begins right under its bar.
void ListScreen::buildLibraryTab() {
  auto top = buildTopBar(Level::Library, "top_exerciciosComprados_mc");
  double visible = state_.ref_screenResolutionY - top->height() - menu_->height();
  packs_ = makePackList(runtime_, state_, visible);
  level(Level::Library).addChildAt(packs_->holder(), 0);
  packs_->holder()->setY(percentualMargemX(state_, top->y(), top->height(), kNarrowGap));
  parts(Tab::Library).group = {packs_->holder(), top};
  placeX(parts(Tab::Library).group, 2 * state_.ref_screenResolutionX);
}

void ListScreen::loadButtons() {
  for (TabParts& p : tabs_) {
    bool chosen = state_.*p.flag;
    p.highlight->setVisible(chosen);
    p.button->gotoAndStop(pictureFor(chosen));
  }
}

// The chosen tab always comes in from the right and the one it replaces leaves to the left.
void ListScreen::onPressTab(Tab tab) {
  TabParts& chosen = parts(tab);
  if (state_.*chosen.flag) return;
  for (TabParts& p : tabs_) {
    if (!(state_.*p.flag)) continue;
    p.highlight->setVisible(false);
    p.button->gotoAndStop(kOffPicture);
    state_.*p.flag = false;
    slideX(runtime_.tweens(), p.group, 0, offLeft(state_));
  }
  chosen.highlight->setVisible(true);
  chosen.button->gotoAndStop(kOnPicture);
  state_.*chosen.flag = true;
  slideX(runtime_.tweens(), chosen.group, offRight(state_), 0);
}

// Each touch turns the panel from wherever it is, so a touch mid-slide reverses it.
void ListScreen::onPressbtLogoDown() {
  state_.bt_InfosApp = !state_.bt_InfosApp;
  double to = state_.bt_InfosApp ? infoPanelOpenY_ : infoPanelClosedY_;
  runtime_.tweens().slide(infoPanel_, rt::Property::Y, infoPanel_->y(), to);
}

}  // namespace tonvika
