// browser/remote_list: building a server list into items.
// The chained build against the fake server, its end states, the loop build of the page lists,
// late answers, a failed list asked again, and the tap test.
#include <gtest/gtest.h>

#include "shell/scaling.h"

#include "tests/browser/browser_fixture.h"
#include "tests/support/test_names.h"

namespace tonvika::testing {
namespace {

class RemoteListTest : public ListScreenFixture {
 protected:
  RemoteListTest() { build(); }
  VideoList& videos() { return screen().videos(); }
  // Tells thumbnails from list requests by their folder, so a test can see how many pictures are
  // being asked for at a time.
  std::vector<std::string> thumbnailsPending() {
    std::vector<std::string> urls;
    for (const auto* r : harness.http().pending())
      if (r->url.find("/imagens/") != std::string::npos) urls.push_back(r->url);
    return urls;
  }
};

TEST_F(RemoteListTest, OneRecordBuildsOneItemAtTheTopAndSetsUpTheScroller) {
  answerList(kVideoRequest, videoAnswer(1));
  ASSERT_EQ(videos().builtCount(), 1u);
  EXPECT_EQ(videos().state(), ListState::Shown);
  // item(i) is the clip itself; its place and visibility in the list belong to its parent, which
  // is why these tests go through parent().
  rt::DisplayObject& container = *videos().item(0)->parent();
  EXPECT_EQ(container.y(), 0);
  EXPECT_TRUE(container.visible());
  EXPECT_NEAR(container.width(), 1080, 1e-9);
  EXPECT_TRUE(videos().itemContainer().visible());
  EXPECT_FALSE(get("videos_load_error_mc").visible());
  ASSERT_NE(videos().scroller(), nullptr);
  // The flag says whether the list has a scroller to drag: 1 here, 0 for the empty list in the
  // next test.
  EXPECT_EQ(state.ref_Drag_videos, 1);
  EXPECT_EQ(text("listas_video_tit"), "Aula 1");
}

TEST_F(RemoteListTest, AnEmptyArraySaysSoAndGetsNoScroller) {
  answerList(kVideoRequest, "[]");
  // The packs are answered too because their text for an empty list is another one than the
  // videos'.
  answerList(kPackRequest, "[]");
  EXPECT_EQ(videos().state(), ListState::Empty);
  EXPECT_FALSE(videos().itemContainer().visible());
  EXPECT_TRUE(get("videos_load_error_mc").visible());
  EXPECT_EQ(text("label_videos_load_error"), "Nenhum Video Encontrado! \nNovos Videos em breve.");
  EXPECT_EQ(videos().scroller(), nullptr);
  EXPECT_EQ(state.ref_Drag_videos, 0);
  EXPECT_EQ(text("label_exercicios_comprados_load_error"), "Nenhum Pacote Encontrado!");
}

TEST_F(RemoteListTest, EachItemLiesUnderTheOneBeforeAfterTheSmallGap) {
  answerList(kVideoRequest, videoAnswer(3));
  ASSERT_EQ(videos().builtCount(), 3u);
  rt::DisplayObject& first = *videos().item(0)->parent();
  // The gap is the screen's height over 600: 1920 / 600 = 3.2 pixels. The third item lies two such
  // steps down, which holds because the items are equally high.
  EXPECT_DOUBLE_EQ(videos().item(1)->parent()->y(), first.height() + 1920.0 / 600);
  EXPECT_DOUBLE_EQ(videos().item(2)->parent()->y(), 2 * (first.height() + 1920.0 / 600));
}

TEST_F(RemoteListTest, ThumbnailsComeOneAtATimeInAnswerOrderAndEachItemShowsWhenItsPictureIsIn) {
  ASSERT_TRUE(harness.http().respondTo(kVideoRequest, 200, videoAnswer(3)));
  harness.advance(0);
  // At step i the first i items exist and just the i-th still waits for its picture. Answering
  // that picture shows the item, and the turn after it builds the next one and asks for its
  // thumbnail.
  for (int i = 1; i <= 3; ++i) {
    std::vector<std::string> pending = thumbnailsPending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_NE(pending[0].find("mobile/listas/videos/imagens/aula" + std::to_string(i) + ".jpg"),
              std::string::npos);
    EXPECT_EQ(videos().builtCount(), static_cast<std::size_t>(i));
    EXPECT_FALSE(videos().item(i - 1)->parent()->visible());  // waits for its picture
    // The loading panel gives way to the list once its first item is in.
    EXPECT_EQ(get("videos_load_error_mc").visible(), i == 1);
    harness.http().respondTo(pending[0], 200, demoPicture());
    harness.advance(0);
    EXPECT_TRUE(videos().item(i - 1)->parent()->visible());
  }
  // After the last picture the chain ends and asks for nothing more.
  EXPECT_TRUE(thumbnailsPending().empty());
  EXPECT_FALSE(get("videos_load_error_mc").visible());
  for (std::size_t i = 0; i < 3; ++i) {
    auto& title = dynamic_cast<rt::TextField&>(*videos().item(i)->findByName("listas_video_tit"));
    EXPECT_EQ(title.text(), "Aula " + std::to_string(i + 1));
  }
}

TEST_F(RemoteListTest, ListsBuildSideBySideEachInItsOwnOrder) {
  // Both lists are answered before a turn is run, so the two chains start together and each has
  // one thumbnail waiting.
  ASSERT_TRUE(harness.http().respondTo(kPackRequest, 200, demoContent("dados/packs.json")));
  ASSERT_TRUE(harness.http().respondTo(kVideoRequest, 200, videoAnswer(2)));
  harness.advance(0);
  // The pack list's picture answers first, the videos' second: each list goes on with its own.
  ASSERT_TRUE(
      harness.http().respondTo("exercicios/imagens/pack_iniciante.jpg", 200, demoPicture()));
  ASSERT_TRUE(harness.http().respondTo("videos/imagens/aula1.jpg", 200, demoPicture()));
  harness.advance(0);
  // The second picture of each list is now asked for, so neither chain waited for the other to
  // end.
  EXPECT_NE(harness.http().findPending("exercicios/imagens/pack_intermediario.jpg"), nullptr);
  EXPECT_NE(harness.http().findPending("videos/imagens/aula2.jpg"), nullptr);
}

TEST_F(RemoteListTest, ALongListShowsItsFirstItemAtOnceAndScrollsAndTapsWhileTheRestComeIn) {
  std::vector<std::size_t> opened;
  videos().setOnOpen([&](std::size_t i) { opened.push_back(i); });
  ASSERT_TRUE(harness.http().respondTo(kVideoRequest, 200, videoAnswer(40)));
  harness.advance(0);
  // Part of an address is enough to find the request. One thumbnail waits at a time, so each such
  // answer serves the next item in order.
  ASSERT_TRUE(harness.http().respondTo("videos/imagens/", 200, demoPicture()));
  harness.advance(1000.0 / 60);
  EXPECT_EQ(videos().state(), ListState::Shown);
  EXPECT_FALSE(get("videos_load_error_mc").visible());
  EXPECT_TRUE(videos().item(0)->parent()->visible());
  ASSERT_NE(videos().scroller(), nullptr);
  EXPECT_EQ(state.ref_Drag_videos, 1);

  // The item under a point of the screen, among those built.
  auto itemAt = [&](rt::Point at) {
    // Returns builtCount() when no built item covers the point; the bounds checked after each use
    // also catch that.
    for (std::size_t i = 0; i < videos().builtCount(); ++i)
      if (videos().item(i)->boundsIn(nullptr).contains(at)) return i;
    return videos().builtCount();
  };
  auto tapAt = [&](rt::Point at) {
    harness.touchDownAt(at.x, at.y);
    harness.touchUpAt(at.x, at.y);
  };
  const rt::Point middle{540, 1000};
  // Fourteen more pictures, which makes fifteen with the first. More items than that have yet to
  // come.
  for (int i = 2; i <= 15; ++i) {
    ASSERT_TRUE(harness.http().respondTo("videos/imagens/", 200, demoPicture()));
    harness.advance(1000.0 / 60);
  }
  dragAt(540, 1500, -900, 300);
  // Lets the list come to rest. A tap while it still glides could meet another item than the one
  // looked up just before it.
  harness.advance(3000);
  EXPECT_GT(videos().scroller()->scrollPosition(), 0);
  EXPECT_TRUE(opened.empty()) << "the touch-up that ended the drag";
  const std::size_t underMiddle = itemAt(middle);
  // Not the first item, so the drag moved the list, and one of the fifteen whose pictures are in.
  ASSERT_GT(underMiddle, 0u);
  ASSERT_LT(underMiddle, 15u);
  tapAt(middle);
  EXPECT_EQ(opened, std::vector<std::size_t>{underMiddle});

  answerThumbnails("/imagens/");
  ASSERT_EQ(videos().builtCount(), 40u);
  // Far past the end on purpose: the list stops at its last items, as the index over 30 under the
  // middle of the screen shows.
  videos().scroller()->scrollTo(1e9);
  harness.advance(100);
  const std::size_t last = itemAt(middle);
  EXPECT_GT(last, 30u);
  tapAt(middle);
  EXPECT_EQ(opened, (std::vector<std::size_t>{underMiddle, last}));
}

// How many of the item's pictures are decoded.
int picturesIn(const rt::MovieClip& item) {
  // A bitmap whose picture has been let go is still a child of the item but does not count here.
  int n = 0;
  for (const auto& child : item.children())
    if (auto* bitmap = dynamic_cast<rt::Bitmap*>(child.get())) n += bitmap->picture() != nullptr;
  return n;
}

TEST_F(RemoteListTest, AThumbnailFarFromTheViewIsLetGoAndComesBackWhenScrolledTo) {
  answerList(kVideoRequest, videoAnswer(40));
  ASSERT_EQ(videos().builtCount(), 40u);
  harness.advance(100);
  // Measured while the last item has no decoded picture and compared once it has one: the height
  // must not depend on it, or the items below would shift as the list scrolls.
  const double itemHeight = videos().item(39)->parent()->height();
  EXPECT_EQ(picturesIn(*videos().item(0)), 1);
  EXPECT_EQ(picturesIn(*videos().item(39)), 0);
  int decoded = 0;
  for (std::size_t i = 0; i < 40; ++i) decoded += picturesIn(*videos().item(i));
  // A loose limit: how many stay decoded depends on how many items fit the screen, and less than
  // half of the 40 is enough to show that far ones are let go.
  EXPECT_LT(decoded, 20);

  videos().scroller()->scrollTo(1e9);
  // Decoding takes place as frames pass, so the list gets some time after each jump.
  harness.advance(300);
  EXPECT_EQ(picturesIn(*videos().item(39)), 1);
  EXPECT_EQ(picturesIn(*videos().item(0)), 0);
  EXPECT_DOUBLE_EQ(videos().item(39)->parent()->height(), itemHeight);
  videos().scroller()->scrollTo(0);
  harness.advance(300);
  EXPECT_EQ(picturesIn(*videos().item(0)), 1);
  // One request for each of the 40 items. The first item was let go and shown again in between
  // without a 41st.
  EXPECT_EQ(requestsTo("videos/imagens/"), 40u) << "the kept bytes serve, not the server";
}

// A thumbnail name that climbs out of the thumbnails' folder is a thumbnail that cannot be had.
TEST_F(RemoteListTest, AThumbnailNameWithDotSegmentsIsNeverAskedFor) {
  ASSERT_TRUE(harness.http().respondTo(
      kVideoRequest, 200,
      R"([{"titulo": "Aula 1", "nome_img": "../../../../etc/passwd"}, {"titulo": "Aula 2", "nome_img": "aula2.jpg"}])"));
  harness.advance(0);
  // Answered without anything being sent for the first record: the chain has moved on to the
  // second by itself.
  harness.http().respondTo("aula2.jpg", 200, demoPicture());
  harness.advance(0);
  ASSERT_EQ(videos().builtCount(), 2u);
  EXPECT_EQ(videos().state(), ListState::Shown);
  for (const auto& request : harness.http().requests())
    EXPECT_EQ(request.url.find("passwd"), std::string::npos);
}

// A record without a thumbnail name (empty, missing, or no text) asks for no picture: the
// thumbnails' folder itself is never fetched, and the item shows without a picture.
TEST_F(RemoteListTest, ARecordWithoutAThumbnailNameAsksForNoPicture) {
  ASSERT_TRUE(harness.http().respondTo(
      kVideoRequest, 200,
      R"([{"titulo": "Aula 1", "nome_img": ""}, {"titulo": "Aula 2"}, {"titulo": "Aula 3", "nome_img": null}, {"titulo": "Aula 4", "nome_img": "aula2.jpg"}])"));
  // Three turns for the three records without a name, so that the chain reaches the fourth and its
  // request is there to be answered.
  harness.advance(0);
  harness.advance(0);
  harness.advance(0);
  ASSERT_TRUE(harness.http().respondTo("aula2.jpg", 200, demoPicture()));
  harness.advance(0);
  ASSERT_EQ(videos().builtCount(), 4u);
  EXPECT_EQ(videos().state(), ListState::Shown);
  for (const auto& request : harness.http().requests()) {
    if (request.url.empty()) continue;  // refused by every Http, never sent
    // An empty name joined to the folder would give an address that ends in a slash.
    EXPECT_NE(request.url.back(), '/') << "a folder was asked for: " << request.url;
    if (request.method == "GET" && request.url.find("/imagens/") != std::string::npos) {
      EXPECT_NE(request.url.find("aula2.jpg"), std::string::npos);
    }
  }
}

TEST_F(RemoteListTest, AThumbnailThatCannotBeHadLeavesItsItemWithoutAPictureAndTheListGoesOn) {
  ASSERT_TRUE(harness.http().respondTo(kVideoRequest, 200, videoAnswer(3)));
  harness.advance(0);
  // The three records take the three ways a thumbnail can end: no answer, an answer that is no
  // picture, and a good one. Each must let the next item be built.
  harness.http().failTo("aula1.jpg");
  harness.advance(0);
  harness.http().respondTo("aula2.jpg", 200, "no picture at all");
  harness.advance(0);
  harness.http().respondTo("aula3.jpg", 200, demoPicture());
  harness.advance(0);
  ASSERT_EQ(videos().builtCount(), 3u);
  EXPECT_EQ(videos().state(), ListState::Shown);
  // Counts bitmaps that hold a picture, so an item that got an empty one still gives 0.
  auto pictures = [&](std::size_t i) {
    int n = 0;
    for (const auto& child : videos().item(i)->children())
      n += dynamic_cast<rt::Bitmap*>(child.get()) &&
           dynamic_cast<rt::Bitmap*>(child.get())->picture();
    return n;
  };
  EXPECT_EQ(pictures(0), 0);
  EXPECT_EQ(pictures(1), 0);
  EXPECT_EQ(pictures(2), 1);
  EXPECT_TRUE(videos().item(0)->parent()->visible());
  // Every item keeps its place: a missing picture does not make an item shorter.
  EXPECT_DOUBLE_EQ(videos().item(1)->parent()->y(),
                   videos().item(0)->parent()->height() + 1920.0 / 600);
}

struct FailureCase {
  const char* what;
  // The HTTP status of the answer; 0 stands for a broken connection and makes the test call
  // failTo() in place of respondTo().
  int status;  // 0: no answer at all
  const char* body;
};

// RemoteListTest already descends from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class ListFailure : public RemoteListTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ListFailure, ShowsTheConnectionTextAndBuildsNothing) {
  const FailureCase& c = GetParam();
  if (c.status == 0) {
    harness.http().failTo(kTestimonialRequest);
  } else {
    harness.http().respondTo(kTestimonialRequest, c.status, c.body);
  }
  harness.advance(0);
  // Uses the testimonials, so that the videos, still waiting for their answer, can show that one
  // list's failure stays its own.
  VideoList& list = screen().testimonials();
  EXPECT_EQ(list.state(), ListState::Failed);
  EXPECT_EQ(text("label_transmissoes_load_error"),
            "Sem conexão com a Internet \nou Servidor em Manutenção!");
  EXPECT_TRUE(get("transmissoes_load_error_mc").visible());
  EXPECT_EQ(list.builtCount(), 0u);
  EXPECT_TRUE(thumbnailsPending().empty());
  // The other lists are not touched.
  EXPECT_EQ(text("label_videos_load_error"), "Carregando! Aguarde...");
}

// The last two bodies are valid JSON but not arrays: parsing alone is not enough for an answer to
// count as a list.
INSTANTIATE_TEST_SUITE_P(Answers, ListFailure,
                         ::testing::Values(FailureCase{"NoConnection", 0, ""},
                                           FailureCase{"ServerError", 503, "Service Unavailable"},
                                           FailureCase{"NotJson", 200, "<html>manutenção</html>"},
                                           FailureCase{"ObjectNotArray", 200,
                                                       R"({"titulo":"Aula"})"},
                                           FailureCase{"NumberNotArray", 200, "42"}),
                         NamedByWhat());

// A touch on the connection text asks the same request again, and only that text does.
TEST_F(RemoteListTest, ATouchOnTheConnectionTextAsksTheListAgain) {
  const std::string label = "listas_mc/label_videos_load_error";
  harness.touchDown(label);  // still loading: nothing to ask again
  EXPECT_EQ(requestsTo(kVideoRequest), 1u);
  ASSERT_TRUE(harness.http().failTo(kVideoRequest));
  harness.advance(0);
  ASSERT_EQ(videos().state(), ListState::Failed);

  harness.touchDown(label);
  ASSERT_EQ(requestsTo(kVideoRequest), 2u);
  // The first request of the screen is the videos' list, the last one is the retry: the address
  // must be the same to the letter.
  EXPECT_EQ(harness.http().requests().back().url, harness.http().requests().front().url);
  EXPECT_EQ(videos().state(), ListState::Loading);
  EXPECT_EQ(text("label_videos_load_error"), "Carregando! Aguarde...");
  // The finger has to be lifted before it can go down again. The second touch then meets a list
  // that is loading and must add no request.
  harness.touchUp(label);
  harness.touchDown(label);  // the answer is on its way
  EXPECT_EQ(requestsTo(kVideoRequest), 2u);

  answerList(kVideoRequest, videoAnswer(2));
  EXPECT_EQ(videos().state(), ListState::Shown);
  EXPECT_EQ(videos().builtCount(), 2u);
  EXPECT_FALSE(get("videos_load_error_mc").visible());
  EXPECT_NE(videos().scroller(), nullptr);

  answerList(kPackRequest, "[]");  // an empty list is no failure: a touch asks nothing
  // The pack list's text has to be on screen to be touched, so its tab is opened first and given
  // time to come in.
  harness.touchDown("listas_mc/menu_bt_exercicios_mc");
  harness.advance(1100);
  harness.touchDown("listas_mc/label_exercicios_comprados_load_error");
  EXPECT_EQ(requestsTo(kPackRequest), 1u);
}

TEST_F(RemoteListTest, AnswersForADiscardedScreenNeverReachTheNewOne) {
  ASSERT_TRUE(harness.http().respondTo(kVideoRequest, 200, videoAnswer(2)));
  harness.advance(0);
  const rt::headless::RecordedRequest* oldThumbnail = harness.http().findPending("aula1.jpg");
  ASSERT_NE(oldThumbnail, nullptr);
  // The ids are copied before the screen is built again, so the test does not depend on the
  // recorded requests afterwards.
  std::uint64_t oldList = harness.http().requests().front().id;
  std::uint64_t oldPicture = oldThumbnail->id;
  build();  // the face is built again: new lists, new requests
  // The old thumbnail was still being waited for, the old list had been answered already. Neither
  // takes an answer now, and the five records offered must not turn up in the new list.
  EXPECT_FALSE(harness.http().respond(oldPicture, 200, demoPicture()));
  EXPECT_FALSE(harness.http().respond(oldList, 200, videoAnswer(5)));
  harness.advance(0);
  EXPECT_EQ(videos().builtCount(), 0u);
  EXPECT_EQ(videos().state(), ListState::Loading);
  EXPECT_EQ(text("label_videos_load_error"), "Carregando! Aguarde...");
}

// A page list (a pack's modules) built in one loop, asked for again while its first answer is
// still on the way.
class PageListTest : public ListScreenFixture {
 protected:
  PageListTest() {
    ListSettings s;
    s.holder = "listas_exerciciosCompradosModulos";
    s.itemContainer = "exercicios_comprados_modulos_mc";
    s.loadingPanel = "exercicios_comprados_modulos_load_error_mc";
    s.label = "label_exercicios_comprados_modulos_load_error";
    s.itemSymbol = "listas_exercicios_comprados_button_mc";
    // Loop builds items without waiting for pictures, unlike the chained lists tested above.
    s.build = BuildOrder::Loop;
    // 1920 / 400 gives a gap of 4.8 pixels, against 3.2 in the video list.
    s.gapDivisor = 400;
    s.tapTolerance = 20;
    s.scrollerFlag = &AppState::ref_Drag_exercicios_compradosModulos;
    // An empty answer sets up the scroller too; the video list gets none in that case.
    s.scrollerWhenEmpty = true;
    s.visibleHeight = 1500;
    s.emptyText = "Nenhum Módulo Encontrado!";
    // The null in first place means that these items have no thumbnail; the function after it
    // fills the item from its record.
    ListKind<net::ModuleRecord> kind{
        nullptr, [](rt::MovieClip& item, const net::ModuleRecord& r, const AppState&) {
          element<rt::TextField>(item, "listas_exercicio_comprados_tit").setText(r.modulo);
        }};
    list = std::make_unique<RecordList<net::ModuleRecord>>(harness.runtime(), state, s, kind);
    harness.stage().addChild(list->holder());
  }
  std::string modules(std::initializer_list<const char*> names) {
    std::string json = "[";
    for (const char* n : names)
      json += std::string(json.size() > 1 ? "," : "") + R"({"modulo":")" + n + R"("})";
    return json + "]";
  }
  std::unique_ptr<RecordList<net::ModuleRecord>> list;
};

TEST_F(PageListTest, BuildsEveryItemAtOnceWithTheLargeGapAndNoPictures) {
  list->rebuild(net::moduleListUrl(state, "Pack Iniciante"));
  // The container is hidden from the moment the list is asked for until its items are built.
  EXPECT_FALSE(list->itemContainer().visible());
  harness.http().respondTo("exercicios=modulos", 200, modules({"Respiração", "Afinação"}));
  harness.advance(0);
  ASSERT_EQ(list->builtCount(), 2u);
  EXPECT_EQ(list->state(), ListState::Shown);
  EXPECT_TRUE(list->itemContainer().visible());
  EXPECT_DOUBLE_EQ(list->item(1)->parent()->y(), list->item(0)->parent()->height() + 1920.0 / 400);
  EXPECT_EQ(list->records()[1].modulo, "Afinação");
  // Both items are there after a single turn and nothing is left waiting, so no thumbnail was
  // asked for.
  EXPECT_TRUE(harness.http().pending().empty());
  EXPECT_NE(list->scroller(), nullptr);
}

TEST_F(PageListTest, AnEmptyModuleListStillGetsItsScrollerOnce) {
  list->rebuild(net::moduleListUrl(state, "Pack Iniciante"));
  harness.http().respondTo("exercicios=modulos", 200, "[]");
  harness.advance(0);
  EXPECT_EQ(list->state(), ListState::Empty);
  EXPECT_EQ(list->label().text(), "Nenhum Módulo Encontrado!");
  // Kept to compare the pointer after the second answer: a second scroller over the same container
  // would handle each touch twice.
  rt::TouchScroller* first = list->scroller();
  ASSERT_NE(first, nullptr);
  list->rebuild(net::moduleListUrl(state, "Pack Avançado"));
  harness.http().respondTo("exercicios=modulos", 200, modules({"Agilidade"}));
  harness.advance(0);
  EXPECT_EQ(list->scroller(), first);  // the same scroller goes on with the refilled container
  EXPECT_EQ(list->builtCount(), 1u);
}

// The scroller that an earlier answer set up lies over the holder: the connection text of a
// later failure is still within reach, and asks for the pack that failed.
TEST_F(PageListTest, AFailedRebuildIsAskedAgainOverTheScrollerOfTheListBefore) {
  list->rebuild(net::moduleListUrl(state, "Pack Iniciante"));
  harness.http().respondTo("exercicios=modulos", 200, modules({"Respiração"}));
  harness.advance(0);
  ASSERT_NE(list->scroller(), nullptr);
  list->rebuild(net::moduleListUrl(state, "Pack Avançado"));
  // The address of the second pack. The retry must ask for this one and not for the first, whose
  // answer did arrive.
  const std::string asked = harness.http().requests().back().url;
  ASSERT_TRUE(harness.http().failTo("exercicios=modulos"));
  harness.advance(0);
  ASSERT_EQ(list->state(), ListState::Failed);

  // Touched through the stage, so the touch fails to arrive if the scroller left by the first
  // answer keeps it to itself.
  harness.touchDown("label_exercicios_comprados_modulos_load_error");
  EXPECT_EQ(list->label().text(), RemoteList::kLoading);
  ASSERT_EQ(harness.http().pending().size(), 1u);
  EXPECT_EQ(harness.http().pending().front()->url, asked);
  harness.http().respondTo("exercicios=modulos", 200, modules({"Agilidade", "Extensão"}));
  harness.advance(0);
  EXPECT_EQ(list->state(), ListState::Shown);
  EXPECT_EQ(list->builtCount(), 2u);
  EXPECT_TRUE(list->itemContainer().visible());
}

// 1,000,000 empty records as a video's practice audios once took one frame of 11 s and 4.6 GB.
TEST_F(PageListTest, ALongAnswerBuildsItsFirstRecordsInSlicesAndSaysSoOnce) {
  list->rebuild(net::moduleListUrl(state, "Pack Iniciante"));
  std::string body = "[";
  for (int i = 0; i < 50000; ++i) body += i ? ",{}" : "{}";
  ::testing::internal::CaptureStderr();
  harness.http().respondTo("exercicios=modulos", 200, body + "]");
  // The answer is read first, a few milliseconds per turn.
  for (int turn = 0; turn < 1000 && list->builtCount() == 0; ++turn) harness.advance(1000.0 / 60);
  // At least one slice is there but not yet the full number, so the building is spread over turns.
  // Until the last slice the list counts as loading and stays hidden.
  EXPECT_GE(list->builtCount(), RemoteList::kItemsPerTurn);
  EXPECT_LT(list->builtCount(), net::kMaxListRecords);
  EXPECT_EQ(list->state(), ListState::Loading);
  EXPECT_FALSE(list->itemContainer().visible());
  harness.advance(2000);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // 50000 records came, but the list stops at its maximum, 2000 as the message says. The
  // comparison of the whole captured text also proves that the message is written once.
  EXPECT_EQ(list->builtCount(), net::kMaxListRecords);
  EXPECT_EQ(list->state(), ListState::Shown);
  EXPECT_TRUE(list->itemContainer().visible());
  EXPECT_EQ(said,
            "tonvika: listas_exerciciosCompradosModulos shows the first 2000 of 50000 records\n");
  rt::DisplayObject& lastItem = *list->item(net::kMaxListRecords - 1)->parent();
  // The last item lies 1999 steps down, each an item's height and 4.8 pixels. The tolerance is for
  // rounding over so many steps.
  EXPECT_NEAR(lastItem.y(),
              (net::kMaxListRecords - 1) * (list->item(0)->parent()->height() + 1920.0 / 400),
              1e-3);
}

// 1,000,000 empty records (3 MB) once held the frame that read them for 20-40 ms.
std::string millionEmptyRecords() {
  // The closing bracket is left to the caller, so that the same body can end well or broken. With
  // the opening bracket it is 3,000,000 bytes: 2 for the first record and 3 for each of the
  // others.
  std::string body = "[";
  for (int i = 0; i < 1000000; ++i) body += i ? ",{}" : "{}";
  return body;
}

TEST_F(PageListTest, ALongAnswerIsReadOverSeveralTurnsBeforeItsItemsAreBuilt) {
  list->rebuild(net::moduleListUrl(state, "Pack Iniciante"));
  ::testing::internal::CaptureStderr();
  harness.http().respondTo("exercicios=modulos", 200, millionEmptyRecords() + "]");
  harness.advance(0);
  // One turn is not enough to read the answer, and no item is built from a part of it.
  EXPECT_EQ(list->builtCount(), 0u);
  EXPECT_EQ(list->state(), ListState::Loading);
  // Starts at 1 for the turn already run above, so a result over 2 means that at least two more
  // were needed.
  int turns = 1;
  for (; turns < 100000 && list->state() == ListState::Loading; ++turns)
    harness.advance(1000.0 / 60);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_GT(turns, 2);
  EXPECT_EQ(list->state(), ListState::Shown);
  EXPECT_EQ(list->builtCount(), net::kMaxListRecords);
  // The number in the message is that of all the records sent: those past the maximum are still
  // read and counted, though no item is made of them.
  EXPECT_EQ(said,
            "tonvika: listas_exerciciosCompradosModulos shows the first 2000 of 1000000 records\n");
}

// However far the reading has gone, an answer broken at its end is no list.
TEST_F(PageListTest, ALongAnswerBrokenAtItsEndTakesTheFailedPath) {
  // In order: a list that never closes, one bracket too many, more data after the list, and a last
  // record that is broken. The same list object is used each time, so a failure must also leave it
  // fit for the next rebuild().
  for (const char* end : {",", "]]", "] {}", ", }]"}) {
    list->rebuild(net::moduleListUrl(state, "Pack Iniciante"));
    harness.http().respondTo("exercicios=modulos", 200, millionEmptyRecords() + end);
    for (int turn = 0; turn < 100000 && list->state() == ListState::Loading; ++turn)
      harness.advance(1000.0 / 60);
    EXPECT_EQ(list->state(), ListState::Failed) << end;
    // A million good records came before the fault and still none is shown: building waits until
    // the whole answer has proved sound.
    EXPECT_EQ(list->builtCount(), 0u) << end;
    EXPECT_EQ(list->label().text(), RemoteList::kNoConnection) << end;
  }
}

// The list asked again while the first answer is still being read reads only the second.
TEST_F(PageListTest, AListAskedForAgainWhileItsAnswerIsReadDropsThatAnswer) {
  list->rebuild(net::moduleListUrl(state, "Pack Iniciante"));
  harness.http().respondTo("exercicios=modulos", 200, millionEmptyRecords() + "]");
  harness.advance(0);
  ASSERT_EQ(list->state(), ListState::Loading);
  list->rebuild(net::moduleListUrl(state, "Pack Avançado"));
  // A second is time enough for items of the first answer to appear if its reading had gone on.
  harness.advance(1000);
  EXPECT_EQ(list->builtCount(), 0u);
  EXPECT_EQ(list->state(), ListState::Loading);
  harness.http().respondTo("exercicios=modulos", 200, modules({"Agilidade"}));
  harness.advance(0);
  ASSERT_EQ(list->builtCount(), 1u);
  EXPECT_EQ(list->records()[0].modulo, "Agilidade");
}

TEST_F(PageListTest, AListAskedForAgainWhileItBuildsStartsOver) {
  list->rebuild(net::moduleListUrl(state, "Pack Iniciante"));
  std::string body = "[";
  // 1000 records are under the maximum of 2000, so nothing is cut; the list is asked for again one
  // turn after the answer.
  for (int i = 0; i < 1000; ++i) body += i ? ",{}" : "{}";
  harness.http().respondTo("exercicios=modulos", 200, body + "]");
  harness.advance(0);
  list->rebuild(net::moduleListUrl(state, "Pack Avançado"));
  harness.advance(500);
  // Items built from the first answer are gone, and half a second later no slice of it has added
  // any.
  EXPECT_EQ(list->builtCount(), 0u);
  harness.http().respondTo("exercicios=modulos", 200, modules({"Agilidade"}));
  harness.advance(0);
  ASSERT_EQ(list->builtCount(), 1u);
  EXPECT_EQ(list->records()[0].modulo, "Agilidade");
}

TEST_F(PageListTest, AnAnswerForAnEarlierRequestIsDropped) {
  list->rebuild(net::moduleListUrl(state, "Pack Iniciante"));
  // The newest request is the last of those pending. Its id is kept so that the test can answer it
  // after a second request has taken its place.
  std::uint64_t first = harness.http().pending().back()->id;
  list->rebuild(net::moduleListUrl(state, "Pack Avançado"));
  std::uint64_t second = harness.http().pending().back()->id;
  // The first request is given up as soon as the second is made, so its answer finds no one and is
  // refused.
  EXPECT_FALSE(harness.http().respond(first, 200, modules({"Respiração", "Afinação"})));
  harness.http().respond(second, 200, modules({"Agilidade"}));
  harness.advance(0);
  ASSERT_EQ(list->builtCount(), 1u);
  EXPECT_EQ(list->records()[0].modulo, "Agilidade");
}

struct TapCase {
  const char* what;
  // Positions of the finger along one axis, in pixels; they may have fractions.
  double press, release;
  int tolerance;
  bool tap;
};

class TapTest : public ::testing::TestWithParam<TapCase> {};

TEST_P(TapTest, WholePixelsWithinTheToleranceAreATap) {
  // Both positions lose their fractions before they are compared. 100.9 and 80.5 become 100 and
  // 80, which are 20 apart and a tap, though the real distance is 20.4. 100.9 and 79.9 become 100
  // and 79, and 21 is too far. The limit itself still counts as a tap, in both directions.
  const TapCase& c = GetParam();
  EXPECT_EQ(isTap(c.press, c.release, c.tolerance), c.tap);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, TapTest,
                         ::testing::Values(TapCase{"FractionsCutBeforeComparing", 100.9, 80.5, 20,
                                                   true},
                                           TapCase{"JustPastTheLowerBound", 100.9, 79.9, 20, false},
                                           TapCase{"TwentyAbove", 100, 80, 20, true},
                                           TapCase{"TwentyOneAbove", 100, 79, 20, false},
                                           TapCase{"TwentyBelow", 100, 120, 20, true},
                                           TapCase{"TwentyOneBelow", 100, 121, 20, false},
                                           TapCase{"FifteenBelow", 300, 315, 15, true},
                                           TapCase{"SixteenBelow", 300, 316, 15, false},
                                           TapCase{"SamePlace", 512.4, 512.6, 20, true}),
                         NamedByWhat());

class TapOnItems : public RemoteListTest {
 protected:
  TapOnItems() {
    // The callbacks just note which item was opened, in order, so a test can see a missing, a
    // wrong and a doubled opening.
    screen().packs().setOnOpen([this](std::size_t i) { openedPacks.push_back(i); });
    screen().videos().setOnOpen([this](std::size_t i) { openedVideos.push_back(i); });
    answerList(kPackRequest, demoContent("dados/packs.json"));
    answerList(kVideoRequest, demoContent("dados/videos.json"));
    // Brings the packs into view and lets the change of tab finish, so that the positions read
    // afterwards hold still. A test on the videos has to change back first.
    harness.touchDown("listas_mc/menu_bt_exercicios_mc");
    harness.advance(1000);
  }
  rt::Point centre(PackList& list, std::size_t i) { return rt::centreOnStage(*list.item(i)); }
  std::vector<std::size_t> openedPacks, openedVideos;
};

TEST_F(TapOnItems, APackOpensOnAReleaseNearItsPressAndTheItemUnderTheReleaseIsTheOne) {
  PackList& packs = screen().packs();
  rt::Point first = centre(packs, 0);
  harness.touchDownAt(first.x, first.y);
  harness.touchUpAt(first.x, first.y + 5);
  EXPECT_EQ(openedPacks, std::vector<std::size_t>{0});

  // Pressed at the foot of the first item, released just inside the second.
  rt::Rect bounds = packs.item(0)->boundsIn(nullptr);
  // Pressed 2 pixels above the first item's bottom edge and released 4 below it, past the gap. The
  // 6 pixels between decide that it is a tap, the place of the release decides which item opens.
  double foot = bounds.y + bounds.height - 2;
  harness.touchDownAt(first.x, foot);
  harness.touchUpAt(first.x, foot + 6);
  EXPECT_EQ(openedPacks, (std::vector<std::size_t>{0, 1}));

  // The scroller holds still as far as the tap test reaches: a finger that wandered 20 pixels
  // and back, or lifted 20 pixels away, still opens; one that went past scrolled.
  struct Wander {
    double by, liftAt;
    bool opens;
  };
  // How far the finger strayed counts as well as where it lifted. At -20 and back to 0 the pack
  // opens; at -25 and back to -15 it does not, although -15 alone is within the 20 pixels, because
  // the scroller had taken over by then.
  for (Wander w : {Wander{12, 12, true}, Wander{20, 20, true}, Wander{-20, 0, true},
                   Wander{21, 21, false}, Wander{-25, -15, false}}) {
    SCOPED_TRACE(w.by);
    // The list of openings grows from case to case, so each case is measured against its length
    // just before.
    const std::size_t before = openedPacks.size();
    harness.touchDownAt(first.x, first.y);
    harness.touchMoveTo(first.x, first.y + w.by);
    harness.touchUpAt(first.x, first.y + w.liftAt);
    // Time for a scroll that was set going to settle before the position is read.
    harness.advance(2000);
    EXPECT_EQ(openedPacks.size(), before + (w.opens ? 1 : 0));
    EXPECT_DOUBLE_EQ(packs.scroller()->scrollPosition(), 0);  // the packs fit the screen
  }
}

TEST_F(TapOnItems, AVideoOpensOnATouchUpThatEndedNoScroll) {
  harness.touchDown("listas_mc/menu_bt_videos_mc");
  harness.advance(1000);
  // Looked up after the change of tab, when the videos stand where they will be touched.
  rt::Point second = rt::centreOnStage(*screen().videos().item(1));
  harness.touchDownAt(second.x, second.y);
  harness.touchMoveTo(second.x + 3, second.y - 5);  // a finger's wobble stays a tap
  harness.touchUpAt(second.x, second.y + 4);
  EXPECT_EQ(openedVideos, std::vector<std::size_t>{1});

  // A long drag ends in a touch-up over the list as a tap does. The list of openings must stay as
  // it was, even after the glide has run out.
  dragAt(540, 1200, -300, 300);
  harness.advance(3000);
  EXPECT_EQ(openedVideos, std::vector<std::size_t>{1});  // the touch-up that ended the drag
  EXPECT_TRUE(openedPacks.empty());
}

}  // namespace
}  // namespace tonvika::testing
