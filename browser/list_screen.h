// listas_mc, the portrait face: the background, the three tabs (lesson videos, testimonials,
// the exercise library) with their bars and lists, the tab menu along the bottom with its
// logo, and the information panel that the logo raises. Pages that open from a tab slide in
// over it at their own level of the stacking order.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "runtime/runtime.h"

#include "shell/app_settings.h"
#include "shell/app_state.h"

#include "browser/exercises_page.h"
#include "browser/modules_page.h"
#include "browser/page_player.h"
#include "browser/page_slide.h"
#include "browser/tab_lists.h"
#include "browser/video_page.h"

namespace tonvika {

enum class Tab { Videos, Testimonials, Library };

// The stacking order of the list screen, from the bottom up; each level holds one group.
enum class Level {
  Background,
  ExercisesPage,
  ModulesPage,
  Library,
  Testimonials,
  VideoPage,
  Videos,
  InfoPanel,
  MenuMask,
  TabMenu,
};

class ListScreen {
 public:
  // Gaps between the parts of a page, in percent of the screen height (percentualMargemX).
  static constexpr double kNarrowGap = 0.2;  // margemMenor
  static constexpr double kWideGap = 0.4;    // margemMaior
  static constexpr const char* kDatePattern = "EEEE, d 'de' MMMM 'de' yyyy";

  // Builds the screen on the videos tab and sends the three lists' requests. `playNote` sounds
  // the practice sheets' first notes on the piano's samples.
  ListScreen(rt::Runtime& runtime, AppState& state, const AppSettings& settings,
             const PlayNote& playNote = {});
  ~ListScreen();
  ListScreen(const ListScreen&) = delete;
  ListScreen& operator=(const ListScreen&) = delete;

  const std::shared_ptr<rt::Sprite>& view() const { return view_; }
  // Where a page puts its elements.
  rt::Sprite& level(Level level) const;

  // Touch-downs on the tab buttons and the logo.
  // onPressbtVideosDown, onPressbtTransmissoesDown, onPressbtExerciciosDown
  void onPressTab(Tab tab);
  void onPressbtLogoDown();
  // Every tab's highlight and button look in line with the tab flags.
  void loadButtons();

  // What slides when a tab is chosen or left, and what leaves with the tab menu.
  const ElementGroup& tabGroup(Tab tab) const;
  const ElementGroup& menuGroup() const { return menuGroup_; }
  double btMenuY() const { return btMenuY_; }

  VideoList& videos() const { return *videos_; }
  VideoList& testimonials() const { return *testimonials_; }
  PackList& packs() const { return *packs_; }
  VideoPage& videoPage() const { return *videoPage_; }
  ModulesPage& modulesPage() const { return *modulesPage_; }
  ExercisesPage& exercisesPage() const { return *exercisesPage_; }
  PagePlayer& pagePlayer() { return pagePlayer_; }

 private:
  struct TabParts {
    bool AppState::*flag;
    std::shared_ptr<rt::Shape> highlight;
    std::shared_ptr<rt::MovieClip> button;
    ElementGroup group;
    rt::ListenerHandle press;
  };

  void add(Level level, const rt::DisplayObjectPtr& element);
  void buildBackground();
  std::shared_ptr<rt::MovieClip> buildTopBar(Level level, const std::string& symbol);
  std::shared_ptr<rt::MovieClip> buildDateBar(Level level, const std::string& symbol,
                                              const std::string& label,
                                              const rt::DisplayObject& topBar);
  void buildTabMenu();
  void addTabButton(Tab tab, const std::string& symbol, double x, double width);
  void buildInfoPanel();
  std::shared_ptr<rt::Bitmap> buildMask(Level level, const std::string& name,
                                        const std::string& svg, double designHeight, double y);
  struct DatedTabNames {
    const char* mask;
    const char* topBar;
    const char* dateBar;
    const char* dateLabel;
  };
  using MakeVideoList = std::function<std::unique_ptr<VideoList>(rt::Runtime&, AppState&, double)>;
  // A tab with a top bar, a date bar and a list of dated items (videos, testimonials).
  std::unique_ptr<VideoList> buildDatedTab(Tab tab, Level at, const DatedTabNames& names,
                                           const MakeVideoList& makeList);
  void buildVideosTab();
  void buildTestimonialsTab();
  void buildLibraryTab();
  void openFromList(const VideoList& list, std::size_t index, Tab from);
  void buildLibraryPages(const AppSettings& settings, const PlayNote& playNote);
  TabParts& parts(Tab tab) { return tabs_[static_cast<std::size_t>(tab)]; }
  const TabParts& parts(Tab tab) const { return tabs_[static_cast<std::size_t>(tab)]; }

  rt::Runtime& runtime_;
  AppState& state_;
  std::shared_ptr<rt::Sprite> view_;
  std::array<std::shared_ptr<rt::Sprite>, 10> levels_;
  std::string today_;  // dtf applied to the moment the screen was built
  std::array<TabParts, 3> tabs_;
  std::shared_ptr<rt::Sprite> menu_;  // menu_botoes_mc
  std::shared_ptr<rt::MovieClip> logo_;
  std::shared_ptr<rt::MovieClip> infoPanel_;
  ElementGroup menuGroup_;
  double btMenuY_ = 0;
  double infoPanelClosedY_ = 0;  // menu_bt_logo_informacoes_down_ref
  double infoPanelOpenY_ = 0;    // menu_bt_logo_informacoes_up_ref
  rt::ListenerHandle logoPress_;
  std::unique_ptr<VideoList> videos_;
  std::unique_ptr<VideoList> testimonials_;
  std::unique_ptr<PackList> packs_;
  PagePlayer pagePlayer_;  // stageWeb, shared by the pages that show a video
  std::unique_ptr<VideoPage> videoPage_;
  std::unique_ptr<ModulesPage> modulesPage_;
  std::unique_ptr<ExercisesPage> exercisesPage_;
};

}  // namespace tonvika
