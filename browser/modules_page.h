// The modules page of the library: a pack's modules, each with its name and description. A tap
// on a pack fills it and slides it in over the library with the tab menu; its back button
// brings them back. A tap on a module opens the module's exercises page. It is built with the
// list screen and waits out of view at x 2W.
#pragma once

#include <functional>
#include <memory>

#include "runtime/runtime.h"

#include "shell/app_state.h"

#include "net/api.h"

#include "browser/page_slide.h"
#include "browser/remote_list.h"

namespace tonvika {

class ListScreen;

using ModuleList = RecordList<net::ModuleRecord>;

inline constexpr const char* kNoModules = "Nenhum Módulo Encontrado!";
inline constexpr int kModuleTapTolerance = 20;

class ModulesPage {
 public:
  ModulesPage(rt::Runtime& runtime, AppState& state, ListScreen& screen);
  ~ModulesPage();
  ModulesPage(const ModulesPage&) = delete;
  ModulesPage& operator=(const ModulesPage&) = delete;

  // A tap on a pack: the pack's name upper-cased in the title, its modules asked for, the page
  // in and the library with the tab menu out.
  void openPack(const net::PackRecord& pack);
  // The touch-down on the back button.
  void onPressbtExerciciosCompradosModulosVoltarDown();

  // What a tap on a module does (the exercises page opens).
  void setOnOpenModule(std::function<void(const net::ModuleRecord&)> open) {
    onOpenModule_ = std::move(open);
  }
  // What slides with the page: the list holder and the top bar.
  const ElementGroup& group() const { return group_; }
  ModuleList& modules() { return *modules_; }

 private:
  void openModule(std::size_t index);

  rt::Runtime& runtime_;
  AppState& state_;
  ListScreen& screen_;
  std::shared_ptr<rt::MovieClip> top_;  // top_exerciciosCompradosModulos_mc
  std::unique_ptr<ModuleList> modules_;
  ElementGroup group_;
  rt::ListenerHandle backPress_;
  std::function<void(const net::ModuleRecord&)> onOpenModule_;
  bool open_ = false;  // from the tap on a pack until the back touch
};

}  // namespace tonvika
