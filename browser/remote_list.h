// The one mechanism that turns a server list into a column of items as wide as the screen.
//
// A list has a holder (what its page slides), an item container and above it a loading panel
// whose label says "Carregando! Aguarde...", then the list's empty text or the connection
// text. Items are built in the order of the answer, each at the place that the items before
// it fixed: chained (one thumbnail at a time, an item shown as soon as its picture is in) or
// in a loop (no pictures), a slice of items per display refresh. A long answer is read a slice
// at a time too, a few milliseconds per turn of the main loop, before its first item is built. A
// chained list shows and scrolls from its first item on, while the rest come in under it, and keeps
// decoded only the thumbnails near what shows (list_thumbnails.h); a loop-built list shows when it
// is complete. A list gets its touch scroller once per portrait face. Of a longer answer a list
// builds the first net::kMaxListRecords records, and one line on standard error says so.
//
// Requests belong to the list: a list that is discarded or asked again drops the answers of
// its earlier requests, so a late answer never builds items into a newer list. A touch on the
// connection text of a failed list asks the same request again.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/scroll/touch_scroller.h"

#include "shell/app_state.h"

#include "net/api.h"

#include "browser/list_thumbnails.h"

namespace tonvika {

enum class BuildOrder { Chained, Loop };

// Who scrolls the list: a touch scroller of its own, its page (which sets that up), nobody.
enum class Scrolling { TouchScroller, ByPage, None };

// What tells one list from another.
struct ListSettings {
  std::string holder;         // listas_videos
  std::string itemContainer;  // videos_mc
  std::string loadingPanel;   // videos_load_error_mc
  std::string label;          // label_videos_load_error
  std::string itemSymbol;     // listas_video_button_mc
  BuildOrder build = BuildOrder::Chained;
  double gapDivisor = 600;          // the gap under each item is H / gapDivisor
  std::optional<int> tapTolerance;  // N of the tap test; none: a touch-up alone opens an item
  Scrolling scrolling = Scrolling::TouchScroller;
  // ref_Drag_videos ...; none: the list sets up its scroller once in its own life.
  double AppState::*scrollerFlag = nullptr;
  bool scrollerWhenEmpty = false;  // the modules list scrolls even when empty
  double visibleHeight = 0;        // of the touch scroller, in screen pixels
  // Where the list has a tap tolerance, the scroller's hold area is that tolerance.
  rt::TouchScrollerSettings scrollerSettings;
  std::string emptyText;
  double labelY = 130;  // the loading label's y in the panel's design units
};

enum class ListState { Loading, Shown, Empty, Failed };

// The tap test: the press and the release are cut to whole pixels, the release widened by
// the tolerance on each side.
bool isTap(double pressY, double releaseY, int tolerance);

class RemoteList {
 public:
  static constexpr const char* kLoading = "Carregando! Aguarde...";
  static constexpr const char* kNoConnection =
      "Sem conexão com a Internet \nou Servidor em Manutenção!";

  RemoteList(const RemoteList&) = delete;
  RemoteList& operator=(const RemoteList&) = delete;
  virtual ~RemoteList();

  // What the page places and slides.
  const std::shared_ptr<rt::Sprite>& holder() const { return holder_; }
  rt::Sprite& itemContainer() { return *items_; }
  rt::TextField& label() { return label_; }

  // A tab list's first request, right after its set-up.
  void request(const std::string& url);
  // A page list asked again: its items go, the loading panel comes back.
  void rebuild(const std::string& url);
  // The page was left: answers still on their way are dropped.
  void dropAnswers();

  // Loop-built items per turn of the main loop: a slice takes a few milliseconds.
  static constexpr std::size_t kItemsPerTurn = 100;

  ListState state() const { return state_; }
  std::size_t builtCount() const { return built_.size(); }
  // The drawn item of record i, once built (nullptr before).
  rt::MovieClip* item(std::size_t index) const;
  rt::TouchScroller* scroller() const { return scroller_.get(); }

  // What a tap on item i does: a touch-up that passed the tap test and ended no scroll.
  void setOnOpen(std::function<void(std::size_t index)> onOpen) { onOpen_ = std::move(onOpen); }
  // Runs when the list has settled after a request: its items built, its empty text or its
  // connection text shown.
  void setOnSettled(std::function<void()> onSettled) { onSettled_ = std::move(onSettled); }

 protected:
  RemoteList(rt::Runtime& runtime, AppState& state, ListSettings settings);

  struct Reading {
    net::ListStatus status;
    std::size_t length;  // of the answer's array; the records kept may be fewer
  };
  // How the kind of list reads its records (see net::ListParse) and fills its items.
  virtual void startReading(std::string body) = 0;
  // Reads on for about ms; the reading once the whole answer is read.
  virtual std::optional<Reading> readOn(double ms) = 0;
  virtual std::size_t recordCount() const = 0;
  virtual std::string thumbnailUrl(std::size_t index) const = 0;
  virtual void fill(rt::MovieClip& item, std::size_t index) = 0;

  const AppState& appState() const { return appState_; }

 private:
  struct Built {
    std::shared_ptr<rt::Sprite> container;
    std::shared_ptr<rt::MovieClip> item;
  };

  void onAnswer(const std::string& body);
  void readAnswer();
  void useAnswer(const Reading& reading);
  void onFailure();
  void onPressRetry();
  void startItem();                                                // LoadContainerVideo
  void completeItem(const std::string& url, std::string picture);  // completeFotoVideoSmooth
  void keepThumbnailsNear();
  void buildLoop();
  Built makeItem();
  void finishItem(Built& built);
  void bindTouches(rt::MovieClip& item, std::size_t index);
  void onItemDown(const rt::Event& event);
  void onItemUp(const rt::Event& event, std::size_t index);
  void showItems();
  void settled();
  void showText(const std::string& text, ListState state);
  void setUpScrollerOnce();

  rt::Runtime& runtime_;
  AppState& appState_;
  ListSettings settings_;
  std::shared_ptr<rt::Sprite> holder_;
  std::shared_ptr<rt::Sprite> items_;
  std::shared_ptr<rt::MovieClip> panel_;
  rt::TextField& label_;
  std::unique_ptr<rt::TouchScroller> scroller_;

  ListState state_ = ListState::Loading;
  std::vector<Built> built_;
  std::size_t buildIndex_ = 0;  // ref_LoadContainerVideo
  double nextY_ = 0;
  double pressY_ = 0;
  std::string listUrl_;               // of the last request, asked again by a retry
  rt::HttpRequest listRequest_;       // loader
  rt::HttpRequest thumbnailRequest_;  // loaderFotoVideos
  ListThumbnails thumbnails_;
  rt::Subscription thumbnailFrames_;  // frames that come anyway; every frame while some wait
  bool thumbnailsWaiting_ = false;
  rt::Subscription readingOn_;  // of an answer still being read
  rt::Subscription nextSlice_;  // of a loop build
  std::vector<rt::ListenerHandle> listeners_;
  rt::ListenerHandle retryPress_;
  std::function<void(std::size_t)> onOpen_;
  std::function<void()> onSettled_;
};

// A list of one kind of record: where an item's thumbnail lies and how an item shows its
// record.
template <class Record>
struct ListKind {
  // chained lists
  std::string (*thumbnailUrl)(const AppState& state, const Record& record) = nullptr;
  void (*fill)(rt::MovieClip& item, const Record& record, const AppState& state) = nullptr;
};

template <class Record>
class RecordList final : public RemoteList {
 public:
  RecordList(rt::Runtime& runtime, AppState& state, ListSettings settings, ListKind<Record> kind)
      : RemoteList(runtime, state, std::move(settings)), kind_(kind) {}

  // The records of the last answer; record i belongs to item i.
  const std::vector<Record>& records() const { return records_; }

 private:
  void startReading(std::string body) override { parse_.emplace(std::move(body)); }
  std::optional<Reading> readOn(double ms) override {
    if (!parse_ || !parse_->readFor(ms)) return std::nullopt;
    net::ListAnswer<Record> answer = parse_->take();
    parse_.reset();
    if (answer.status == net::ListStatus::Records) records_ = std::move(answer.records);
    return Reading{answer.status, answer.total};
  }
  std::size_t recordCount() const override { return records_.size(); }
  std::string thumbnailUrl(std::size_t index) const override {
    return kind_.thumbnailUrl(appState(), records_.at(index));
  }
  void fill(rt::MovieClip& item, std::size_t index) override {
    kind_.fill(item, records_.at(index), appState());
  }

  ListKind<Record> kind_;
  std::optional<net::ListParse<Record>> parse_;  // of the answer being read
  std::vector<Record> records_;
};

}  // namespace tonvika
