// runtime/libs/curl_http: the desktop HTTP client on a loopback port.
// Against the real demo server, and posts against a service that reads them and hangs up
// without answering: the client sends each post once, however the connections before it were
// kept.
#include "runtime/libs/curl_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/api.h"

#include "tests/runtime/libs/loopback.h"
#include "tests/support/demo_server.h"
#include "tests/support/polling.h"

namespace {

using tonvika::AppState;
using tonvika::test::DemoServer;
using tonvika::test::pollUntil;
using tonvika::test::settle;
using json = nlohmann::json;
namespace net = tonvika::net;

// What came back to one request's callbacks.
struct Outcome {
  // Counters, not flags: done() turns true at the first callback and stays so, while a test for
  // completes == 1 also catches a callback that ran twice.
  int completes = 0;
  int failures = 0;
  rt::HttpResponse response;
  rt::HttpFailure failure;
  bool done() const { return completes + failures > 0; }
};

// The callbacks hold a reference to the outcome, so it must stay in place until the request has
// ended or been cancelled. The tests declare outcomes before the request handles; locals die in
// reverse order, so the handle goes first.
rt::HttpCallbacks recordInto(Outcome& o) {
  rt::HttpCallbacks callbacks;
  callbacks.onComplete = [&o](const rt::HttpResponse& r) {
    ++o.completes;
    o.response = r;
  };
  callbacks.onFailure = [&o](const rt::HttpFailure& f) {
    ++o.failures;
    o.failure = f;
  };
  return callbacks;
}

// Collects a streamed answer: the bytes joined in order of arrival, the number of chunks they came
// in, and one (loaded, total) pair for each progress event.
struct StreamOutcome {
  std::string bytes;
  int chunks = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  int completes = 0;
  int failures = 0;
  // Latched once a chunk or progress event follows an end. A second end does not set it; that
  // shows in the two counters instead.
  bool eventAfterEnd = false;
  rt::HttpFailure failure;
  bool done() const { return completes + failures > 0; }
};

rt::StreamCallbacks recordInto(StreamOutcome& o) {
  rt::StreamCallbacks callbacks;
  callbacks.onChunk = [&o](std::string_view chunk) {
    // The flag is or-ed with its old value, so a later event cannot clear it.
    o.eventAfterEnd = o.eventAfterEnd || o.done();
    ++o.chunks;
    o.bytes.append(chunk);
  };
  callbacks.onProgress = [&o](std::uint64_t loaded, std::uint64_t total) {
    o.eventAfterEnd = o.eventAfterEnd || o.done();
    o.progress.emplace_back(loaded, total);
  };
  callbacks.onComplete = [&o] { ++o.completes; };
  callbacks.onFailure = [&o](const rt::HttpFailure& f) {
    ++o.failures;
    o.failure = f;
  };
  return callbacks;
}

// The address builders in net take their bases from the state, so pointing these at the demo
// server sends all the addresses built from it there.
AppState stateFor(const DemoServer& server) {
  AppState s;
  net::setServerBases(s, server.base());
  return s;
}

// The base ends in a slash, which is cut off with it and put back: base + "form/submit?formId=2"
// gives "/form/submit?formId=2", the form in which the server logs a target. The url must begin
// with the server's base; this is not checked.
std::string targetOf(const DemoServer& server, const std::string& url) {
  return "/" + url.substr(server.base().size());
}

// Checks each address twice in the server's log: the raw target must equal the built one, and the
// decoded query must equal the table's fields. The first alone would accept wrong escaping, the
// second alone a different spelling.
TEST(CurlHttp, EveryAddressReachesTheServerAsBuilt) {
  DemoServer server;
  rt::libs::CurlHttp http;
  AppState s = stateFor(server);
  struct Case {
    std::string url;
    std::string path;
    json query;
  };
  const std::string scripts = "/mobile/listas/queries/";
  const std::string packs = scripts + "request_list_exercicios_packs.php";
  const std::vector<Case> cases = {
      {net::versionRequestUrl(s), scripts + "request_update.php", {{"so", "android"}}},
      {net::bannerListUrl(s), scripts + "request_list_banners.php", json::object()},
      {net::videoListUrl(s), scripts + "request_list_videos.php", json::object()},
      {net::videoAudioListUrl(s, "abc123"),
       scripts + "request_list_videos_audios.php",
       {{"id_video", "abc123"}}},
      {net::testimonialListUrl(s), scripts + "request_list_depoimentos.php", json::object()},
      {net::packListUrl(s), packs, {{"exercicios", "packs"}, {"moeda", "real"}}},
      {net::moduleListUrl(s, "Pack Iniciante"),
       packs,
       {{"exercicios", "modulos"}, {"pack", "Pack Iniciante"}}},
      {net::exerciseListUrl(s, "Ressonância & Projeção"),
       packs,
       {{"exercicios", "exercicios"}, {"modulo", "Ressonância & Projeção"}}},
      {net::videoThumbnailUrl(s, "aquecimento.jpg"),
       "/mobile/listas/videos/imagens/aquecimento.jpg", json::object()},
      {net::testimonialThumbnailUrl(s, "ana_paula.jpg"),
       "/mobile/listas/depoimentos/imagens/ana_paula.jpg", json::object()},
      {net::packThumbnailUrl(s, "pack_iniciante.jpg"),
       "/mobile/listas/exercicios/imagens/pack_iniciante.jpg", json::object()},
      {net::bannerPictureUrl(s, "banner_canal.png"), "/mobile/banners/imagens/banner_canal.png",
       json::object()},
      {net::videoAudioUrl(s, "aquecimento_escala_a.mp3"),
       "/mobile/listas/videos/audios/aquecimento_escala_a.mp3", json::object()},
      {net::exerciseAudioUrl(s, "apoio_escala_o.mp3"),
       "/mobile/listas/exerciciosExe/apoio_escala_o.mp3", json::object()},
  };
  // All at once, as the portrait face does.
  std::vector<Outcome> outcomes(cases.size());
  // The handles are kept here because a request whose handle is destroyed is cancelled. The
  // outcomes are sized beforehand since callbacks refer to the elements; a vector growing under
  // them would leave those references dangling.
  std::vector<rt::HttpRequest> requests;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    requests.push_back(http.get(cases[i].url, recordInto(outcomes[i])));
  }
  settle(http);

  // Requests sent together may be logged in any order, so targets are looked up in a set and not
  // matched by index.
  std::set<std::string> targets;
  for (const auto& line : server.requests()) targets.insert(line["target"].get<std::string>());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(outcomes[i].completes, 1) << c.url << ": " << outcomes[i].failure.message;
    EXPECT_EQ(outcomes[i].failures, 0) << c.url;
    EXPECT_EQ(outcomes[i].response.status, 200) << c.url;
    // The parameters arrive in the order of the table, each decoded to the field's text.
    EXPECT_TRUE(targets.count(targetOf(server, c.url))) << c.url;
    // Several cases go to the same packs script and differ in their query alone, so the lines for
    // a path are searched for one with this case's fields.
    bool logged = false;
    for (const auto& line : server.requestsTo(c.path)) {
      logged = logged || (line["method"] == "GET" && line["query"] == c.query);
    }
    EXPECT_TRUE(logged) << c.path << " " << c.query.dump();
  }
  // A request sent twice, or one beyond the table, would pass the checks above and shows up only
  // in this count.
  EXPECT_EQ(server.requests().size(), cases.size());
}

TEST(CurlHttp, EdgeCasesOfTheRecords) {
  DemoServer server;
  rt::libs::CurlHttp http;
  AppState s = stateFor(server);
  Outcome modules, audios, videos;
  auto m = http.get(net::moduleListUrl(s, "Pack Iniciante"), recordInto(modules));
  auto a = http.get(net::videoAudioListUrl(s, "abc123"), recordInto(audios));
  auto v = http.get(net::videoListUrl(s), recordInto(videos));
  settle(http);

  // Each of these paths gets a single request in this test, so entry 0 is the right one although
  // the three run together. The target is compared undecoded: the space must travel as %20.
  EXPECT_EQ(
      server.requestsTo("/mobile/listas/queries/request_list_exercicios_packs.php")[0]["target"],
      "/mobile/listas/queries/"
      "request_list_exercicios_packs.php?exercicios=modulos&pack=Pack%20Iniciante");
  EXPECT_EQ(server.requestsTo("/mobile/listas/queries/request_list_videos_audios.php")[0]["target"],
            "/mobile/listas/queries/request_list_videos_audios.php?id_video=abc123");
  EXPECT_EQ(net::readModuleList(modules.response.body).records.size(), 3u);
  EXPECT_EQ(net::readAudioList(audios.response.body).records.size(), 9u);

  auto list = net::readVideoList(videos.response.body);
  // These two are ASSERTs because records[0] below is read without a further check.
  ASSERT_EQ(list.status, net::ListStatus::Records);
  ASSERT_FALSE(list.records.empty());
  EXPECT_EQ(list.records[0].url, "abc123");
  EXPECT_NE(list.records[0].texto.find("\r\n"), std::string::npos) << "the record keeps CR LF";
}

TEST(CurlHttp, ValuesCannotAddParameters) {
  DemoServer server;
  rt::libs::CurlHttp http;
  AppState s = stateFor(server);
  // Each name holds characters that mean something in a query. Left unescaped, "x&modulo=y" would
  // arrive as two fields, "#fim?" would be cut off as a fragment, and the plus in "100% + 1" would
  // be decoded to a space.
  const std::string names[] = {"Ação & Cia", "x&modulo=y", "a=b", "100% + 1", "#fim?"};
  std::vector<Outcome> outcomes(std::size(names));
  std::vector<rt::HttpRequest> requests;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    requests.push_back(http.get(net::exerciseListUrl(s, names[i]), recordInto(outcomes[i])));
  }
  settle(http);
  auto lines = server.requestsTo("/mobile/listas/queries/request_list_exercicios_packs.php");
  ASSERT_EQ(lines.size(), std::size(names));
  std::set<std::string> received;
  for (const auto& line : lines) {
    // Two fields, exercicios and modulo, whatever the name contains: a value that broke out would
    // add a third or change one of them.
    EXPECT_EQ(line["query"].size(), 2u) << line.dump();
    EXPECT_EQ(line["query"]["exercicios"], "exercicios");
    received.insert(line["query"]["modulo"].get<std::string>());
  }
  // Compared as sets because the arrival order is open; the names all differ, so none is lost by
  // that.
  EXPECT_EQ(received, std::set<std::string>(std::begin(names), std::end(names)));
  for (const auto& o : outcomes) {
    EXPECT_EQ(o.completes, 1);
    EXPECT_EQ(net::readAudioList(o.response.body).records.size(), 0u);  // unknown modules
  }
}

TEST(CurlHttp, FormPostsArriveFieldByField) {
  DemoServer server;
  rt::libs::CurlHttp http;
  Outcome lead, mail;
  // The fields cover brackets in names, a plus and an at sign in a value, and an empty value,
  // which must still arrive as a field of its own. An unescaped plus would reach the server as a
  // space.
  rt::FormFields leadFields = {{"mauticform[email]", "ana+canto@exemplo.com.br"},
                               {"mauticform[submit]", "1"},
                               {"mauticform[formId]", "2"},
                               {"mauticform[return]", ""},
                               {"mauticform[formName]", "tonvikaapp"}};
  auto l = http.post(server.base() + "form/submit?formId=2", leadFields, recordInto(lead));
  auto m = http.post(server.base() + "mobile/phpMailRegister.php",
                     {{"email", "joão&maria=1@exemplo.com"}}, recordInto(mail));
  settle(http);

  EXPECT_EQ(lead.completes, 1);
  auto leadLog = server.requestsTo("/form/submit");
  ASSERT_EQ(leadLog.size(), 1u);
  EXPECT_EQ(leadLog[0]["method"], "POST");
  // The address has a query of its own, which must stay there and not mix with the fields of the
  // body.
  EXPECT_EQ(leadLog[0]["query"], json({{"formId", "2"}}));
  json expected = json::object();
  for (const auto& [name, value] : leadFields) expected[name] = value;
  EXPECT_EQ(leadLog[0]["form"], expected);

  EXPECT_EQ(mail.completes, 1);
  // The answer is itself a list of encoded variables, so it is decoded before the result is
  // compared.
  EXPECT_EQ(net::decodeVariables(mail.response.body)["retorno"], "Success");
  auto mailLog = server.requestsTo("/mobile/phpMailRegister.php");
  ASSERT_EQ(mailLog.size(), 1u);
  EXPECT_EQ(mailLog[0]["form"], json({{"email", "joão&maria=1@exemplo.com"}}));
}

// A listening socket that never accepts, with its queue full: connecting to it hangs.
class FullListener {
 public:
  // The backlog is 0, so the queue has room for hardly any connection. Later attempts get no reply
  // from the kernel, neither accepted nor refused, and that is what a connect timeout needs.
  FullListener() {
    sockaddr_in address{};
    listener_ = tonvika::test::listenOnLoopback(0, address);
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < 3; ++i) {
      // Non-blocking, so that connect() returns at once and the wait is bounded by poll(). POLLOUT
      // tells that a connection is made; the later fillers are not expected to get that far and
      // wait just 50 ms.
      int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
      pollfd p{filler, POLLOUT, 0};
      poll(&p, 1, i == 0 ? 5000 : 50);  // the first one fills the queue
      // The fillers stay open until the destructor: closing them early could make room in the
      // queue.
      fillers_.push_back(filler);
    }
  }
  ~FullListener() {
    for (int fd : fillers_) close(fd);
    close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

struct FailureCase {
  const char* name;
  // Used only when path is set, since no demo server is started otherwise.
  std::vector<std::string> serverOptions;
  std::string path;  // on the demo server; empty: a port where nothing listens
  bool post = false;
  int status = 0;  // the status the failure reports, 0 when no answer came
};

// Runs one case as a whole answer or as a stream and checks that it ends in a single failure with
// the expected status, with no completion and the handle no longer pending.
void expectOneFailure(const FailureCase& c, bool streaming) {
  SCOPED_TRACE(std::string(c.name) + (streaming ? " (stream)" : " (whole)"));
  rt::libs::CurlHttpOptions options;
  // The stalled case ends through this limit, so one second keeps it short.
  options.stallTimeoutSeconds = 1;
  rt::libs::CurlHttp http(options);
  std::unique_ptr<DemoServer> server;
  // The default address has no listener, so the connection is refused. A case with a path replaces
  // it by the address of a demo server started for this case alone.
  std::string url = "http://127.0.0.1:" + std::to_string(tonvika::test::unusedPort()) + "/x";
  if (!c.path.empty()) {
    server = std::make_unique<DemoServer>(c.serverOptions);
    url = server->base() + c.path;
  }
  // Both outcomes exist whichever way the case runs; the unused one stays at its initial values,
  // so the check of eventAfterEnd holds trivially for a whole answer.
  Outcome whole;
  StreamOutcome stream;
  // Streaming is tested first and would win over c.post, so callers must not ask for both.
  rt::HttpRequest request = streaming ? http.stream(url, recordInto(stream))
                            : c.post  ? http.post(url, {{"email", "a@b.com"}}, recordInto(whole))
                                      : http.get(url, recordInto(whole));
  settle(http);
  int failures = streaming ? stream.failures : whole.failures;
  int completes = streaming ? stream.completes : whole.completes;
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(streaming ? stream.failure.status : whole.failure.status, c.status);
  // Only a case with an HTTP status requires zero chunks. With status 0 the connection may have
  // broken in mid-body, after some chunks were rightly handed over.
  if (streaming && c.status != 0) {
    EXPECT_EQ(stream.chunks, 0) << "an error page is no audio";
  }
  EXPECT_FALSE(stream.eventAfterEnd);
  EXPECT_FALSE(request.pending());
}

TEST(CurlHttp, EachFailureEndsInOnFailureExactlyOnce) {
  const std::string videos = "mobile/listas/queries/request_list_videos.php";
  const std::string audio = "mobile/listas/videos/audios/diccao_staccato.mp3";
  const FailureCase cases[] = {
      {"refused connection", {}, "", false, 0},
      {"503", {"--fail", "request_list_videos"}, videos, false, 503},
      {"dropped connection", {"--fail", "drop:request_list_videos"}, videos, false, 0},
      {"dropped audio", {"--fail", "drop:audios/"}, audio, false, 0},
      {"stalled body", {"--fail", "stall:audios/"}, audio, false, 0},
      {"not found", {}, "mobile/listas/videos/imagens/nenhuma.jpg", false, 404},
      {"missing parameter", {}, "mobile/listas/queries/request_list_videos_audios.php", false, 400},
      {"lead form down", {"--lead-form", "down"}, "form/submit?formId=2", true, 0},
  };
  for (const auto& c : cases) {
    expectOneFailure(c, false);
    // stream() takes an address and callbacks but no fields, so a post has no streaming variant to
    // check.
    if (!c.post) expectOneFailure(c, true);
  }
}

// An answer without end fails once it passes its cap (a text answer's, or a picture's), as a
// broken connection would; a stream is handed over as it comes and goes on.
TEST(CurlHttp, AnEndlessAnswerFailsPastItsCap) {
  // The three patterns make one text, one picture and one audio address endless, so each kind of
  // request meets a body that never finishes by itself.
  DemoServer server({"--fail", "endless:request_update", "--fail", "endless:banners/imagens/",
                     "--fail", "endless:audios/"});
  AppState s = stateFor(server);
  rt::libs::CurlHttp http;
  Outcome text;
  auto textRequest = http.get(net::versionRequestUrl(s), recordInto(text));
  ASSERT_TRUE(pollUntil(http, [&] { return text.done(); }));
  EXPECT_EQ(text.failures, 1);
  EXPECT_EQ(text.failure.status, 0);

  struct NoPictures : rt::PictureDecoder {
    rt::PicturePtr decode(std::string_view) const override { return nullptr; }
  } decoder;
  // Counts only failures with status 0, the same value a broken connection gives; a failure with
  // another status would leave the count at 0 and the wait below would run out.
  int pictureFailures = 0;
  auto pictureRequest = rt::loadPicture(
      http, decoder, net::bannerPictureUrl(s, "a.png"), [](rt::PicturePtr) {},
      [&](const rt::HttpFailure& f) { pictureFailures += f.status == 0; });
  ASSERT_TRUE(pollUntil(http, [&] { return pictureFailures > 0; }));

  StreamOutcome stream;
  auto streamRequest = http.stream(net::videoAudioUrl(s, "a.mp3"), recordInto(stream));
  // More bytes than the picture limit have passed by now, so that cap does not apply to streams.
  // The stream is still running when the test ends; its handle is destroyed before the outcome and
  // cancels it.
  ASSERT_TRUE(pollUntil(http, [&] { return stream.bytes.size() > rt::kPictureAnswerLimit + 1; }));
  EXPECT_EQ(stream.failures, 0);
}

TEST(CurlHttp, ConnectTimeoutEndsInOnFailure) {
  FullListener listener;
  rt::libs::CurlHttpOptions options;
  // The listener never completes the handshake, so this limit is what ends the request; 300 ms
  // keeps the test short.
  options.connectTimeoutMs = 300;
  rt::libs::CurlHttp http(options);
  Outcome o;
  auto r = http.get("http://127.0.0.1:" + std::to_string(listener.port()) + "/", recordInto(o));
  settle(http);
  EXPECT_EQ(o.failures, 1);
  EXPECT_EQ(o.completes, 0);
  EXPECT_EQ(o.failure.status, 0);
}

TEST(CurlHttp, AnswersArriveInAnyOrder) {
  DemoServer server({"--hold", "request_list_videos.php"});
  rt::libs::CurlHttp http;
  AppState s = stateFor(server);
  std::vector<std::string> order;
  Outcome videos, banners, release;
  // Issued first but held back by the server, so the banner answer overtakes it. A client that
  // handled its requests strictly in turn would never get to the banners.
  auto v = http.get(net::videoListUrl(s), recordInto(videos));
  auto b = http.get(net::bannerListUrl(s), recordInto(banners));
  ASSERT_TRUE(pollUntil(http, [&] { return banners.done(); }));
  EXPECT_FALSE(videos.done());
  EXPECT_TRUE(v.pending());
  // Sent through the same client while the video request is still open, which also shows that a
  // waiting transfer does not block a new one.
  auto r = http.get(server.base() + "control/release", recordInto(release));
  ASSERT_TRUE(pollUntil(http, [&] { return videos.done(); }));
  EXPECT_EQ(videos.completes, 1);
  EXPECT_EQ(banners.completes, 1);
  EXPECT_EQ(net::readVideoList(videos.response.body).records.size(), 8u);
  EXPECT_EQ(net::readBannerList(banners.response.body).records.size(), 3u);
}

// An event loop's stand-in: it sleeps until the client wakes it.
class SleepingLoop {
 public:
  // The function refers to this object, so the loop must outlive the client it is given to; the
  // tests declare the loop first. The lock lets it be called from another thread than the one that
  // sleeps.
  std::function<void()> waker() {
    return [this] {
      std::lock_guard<std::mutex> hold(mutex_);
      ++wakes_;
      woken_.notify_all();
    };
  }
  // Sleeps until the next wake (true) or for ms (false).
  bool sleep(int ms) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The predicate compares counts, so a wake that came before the sleep began is not lost: with
    // wakes_ 1 and seen_ 0 this returns at once. It also filters spurious wake-ups of the
    // condition variable.
    if (!woken_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return wakes_ > seen_; }))
      return false;
    // Wakes are merged: after three of them seen_ goes from 0 to 3, one sleep returns true and the
    // next one waits. One poll() must therefore handle all the work that is ready.
    seen_ = wakes_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  // Both counts are guarded by mutex_; wakes_ - seen_ is the number of wakes not yet slept off.
  int wakes_ = 0;
  int seen_ = 0;
};

// The loop polls only when woken; the answer comes 300 ms late, and the loop is not woken
// meanwhile over and over, nor once all is done.
TEST(CurlHttp, WakesASleepingLoopWhenATransferHasWork) {
  DemoServer server({"--delay-ms", "300"});
  SleepingLoop loop;
  rt::libs::CurlHttpOptions options;
  options.wakeLoop = loop.waker();
  rt::libs::CurlHttp http(options);
  Outcome o;
  auto r = http.get(net::videoListUrl(stateFor(server)), recordInto(o));
  int turns = 0;
  auto start = std::chrono::steady_clock::now();
  // The loop also ends when a sleep runs its full 5 seconds. A missed wake-up then fails on
  // completes or on the 3 second limit below instead of hanging.
  while (!o.done() && loop.sleep(5000)) {
    ++turns;
    http.poll();
  }
  EXPECT_EQ(o.completes, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // The bound catches a client that keeps waking the loop while it waits for the delayed answer; a
  // few turns for connecting, sending and receiving are allowed.
  EXPECT_LE(turns, 10);
  EXPECT_FALSE(loop.sleep(300));
}

// Waits for each answer before the next request, so the previous connection is idle and could be
// taken again. Returns the client's count of connections opened, which covers its earlier requests
// too, so callers pass a new client.
long fetchInTurn(rt::libs::CurlHttp& http, const std::string& url, int count) {
  for (int i = 0; i < count; ++i) {
    Outcome o;
    auto r = http.get(url, recordInto(o));
    EXPECT_TRUE(pollUntil(http, [&] { return o.done(); }));
    EXPECT_EQ(o.completes, 1);
  }
  return http.connectionsOpened();
}

// The distinct client entries of the log stand for the distinct connections as the server saw
// them, a count independent of what the client reports.
std::set<std::string> clientsOf(DemoServer& server) {
  std::set<std::string> clients;
  for (const auto& line : server.requests()) clients.insert(line["client"].get<std::string>());
  return clients;
}

TEST(CurlHttp, SequentialRequestsShareOneConnection) {
  DemoServer server;
  AppState s = stateFor(server);
  std::string url = net::videoThumbnailUrl(s, "aquecimento.jpg");
  rt::libs::CurlHttp http;
  EXPECT_EQ(fetchInTurn(http, url, 6), 1);
  EXPECT_EQ(clientsOf(server).size(), 1u);

  // A second server, so that its log holds the requests of the second client alone.
  DemoServer other;
  rt::libs::CurlHttpOptions fresh;
  fresh.reuseConnections = false;
  rt::libs::CurlHttp separate(fresh);
  EXPECT_EQ(fetchInTurn(separate, net::videoThumbnailUrl(stateFor(other), "aquecimento.jpg"), 6),
            6);
  EXPECT_EQ(clientsOf(other).size(), 6u);
}

TEST(CurlHttp, StreamHandsOverChunksWithProgress) {
  // The rate limit spreads the body over time; unthrottled, it could arrive in too few reads to
  // show chunks.
  DemoServer server({"--rate", "400000"});
  rt::libs::CurlHttp http;
  const std::string file = "mobile/listas/videos/audios/diccao_staccato.mp3";
  const std::string expected = tonvika::test::readContentFile(file);
  StreamOutcome o;
  auto r = http.stream(server.base() + file, recordInto(o));
  settle(http);
  EXPECT_EQ(o.completes, 1);
  EXPECT_EQ(o.failures, 0);
  EXPECT_FALSE(o.eventAfterEnd);
  // Compared inside EXPECT_TRUE, so a mismatch does not print the whole audio file.
  EXPECT_TRUE(o.bytes == expected);
  EXPECT_GT(o.chunks, 2) << "a throttled body arrives in pieces";
  // One progress event for each chunk. Below, loaded must grow strictly from 0, which also rules
  // out empty chunks, and must end at the size of the file.
  ASSERT_EQ(o.progress.size(), static_cast<std::size_t>(o.chunks));
  std::uint64_t last = 0;
  for (const auto& [loaded, total] : o.progress) {
    EXPECT_GT(loaded, last);
    EXPECT_EQ(total, expected.size()) << "total comes from Content-Length";
    last = loaded;
  }
  EXPECT_EQ(last, expected.size());
}

// Covers a cancel before the first poll, a handle destroyed, a cancel from another request's
// callback, and a stream cancelled from its own chunk callback.
TEST(CurlHttp, CancelledRequestsNeverCallBack) {
  DemoServer server({"--hold", "request_list_videos.php", "--rate", "400000"});
  rt::libs::CurlHttp http;
  AppState s = stateFor(server);
  Outcome cancelled, destroyed, cancelledByOther, other, release;
  StreamOutcome stream;

  auto a = http.get(net::videoListUrl(s), recordInto(cancelled));
  { auto gone = http.get(net::videoListUrl(s), recordInto(destroyed)); }
  rt::HttpRequest c = http.get(net::videoListUrl(s), recordInto(cancelledByOther));
  rt::HttpCallbacks otherCallbacks = recordInto(other);
  // Replaces the recording callback, so it has to count the completion itself. The video answers
  // are held, so c is certainly still open when this runs.
  otherCallbacks.onComplete = [&](const rt::HttpResponse&) {
    ++other.completes;
    c.cancel();
  };
  auto b = http.get(net::bannerListUrl(s), otherCallbacks);
  // Declared before its callbacks because onChunk refers to it. The assignment below is done
  // before any chunk can arrive, as callbacks run from poll() and not from stream().
  rt::HttpRequest st;
  rt::StreamCallbacks streamCallbacks = recordInto(stream);
  streamCallbacks.onChunk = [&](std::string_view) {
    ++stream.chunks;
    st.cancel();  // the player is gone after its first chunk
  };
  st = http.stream(server.base() + "mobile/listas/videos/audios/diccao_staccato.mp3",
                   streamCallbacks);
  a.cancel();
  EXPECT_FALSE(a.pending());

  ASSERT_TRUE(pollUntil(http, [&] { return other.done() && stream.chunks > 0; }));
  // Lets the held video answers go. Without this the cancelled requests would stay silent simply
  // because nothing had been sent to them.
  auto r = http.get(server.base() + "control/release", recordInto(release));
  ASSERT_TRUE(pollUntil(http, [&] { return release.done(); }));
  settle(http);

  EXPECT_FALSE(cancelled.done());
  EXPECT_FALSE(destroyed.done());
  EXPECT_FALSE(cancelledByOther.done());
  EXPECT_EQ(other.completes, 1);
  EXPECT_EQ(stream.chunks, 1);
  // onProgress was left in place, so an empty list shows that a cancel inside onChunk also
  // suppresses the progress event of that same chunk.
  EXPECT_TRUE(stream.progress.empty());
  EXPECT_FALSE(stream.done());
}

TEST(CurlHttp, CallbacksRunOnlyFromPoll) {
  DemoServer server;
  rt::libs::CurlHttp http;
  AppState s = stateFor(server);
  Outcome refused;
  auto r = http.get("http://127.0.0.1:" + std::to_string(tonvika::test::unusedPort()) + "/",
                    recordInto(refused));
  // Even a refusal that is known at once must not be reported from inside get(): the caller would
  // not have its handle yet. Until the first poll it counts as an active transfer.
  EXPECT_FALSE(refused.done());
  EXPECT_EQ(http.activeTransfers(), 1u);

  // A chain where each answer issues the next request, as the thumbnails of a list do.
  std::vector<std::string> files = {"aquecimento.jpg", "respiracao.jpg", "afinacao.jpg"};
  std::vector<Outcome> outcomes(files.size());
  // Grows while a callback is running, so handles may move to new storage while their requests are
  // in progress.
  std::vector<rt::HttpRequest> chain;
  // A std::function, because the lambda has to name itself to issue the next request from within
  // the callback.
  std::function<void(std::size_t)> next = [&](std::size_t i) {
    rt::HttpCallbacks callbacks = recordInto(outcomes[i]);
    // The index is captured by value, since the parameter is gone once next() has returned; the
    // rest are locals of the test and live until its end.
    callbacks.onComplete = [&, i](const rt::HttpResponse& response) {
      ++outcomes[i].completes;
      outcomes[i].response = response;
      if (i + 1 < files.size()) next(i + 1);
      // The request just issued must not have completed inside this callback. For the last file, i
      // + 1 is 3 and equals files.size(), so the first test stops outcomes[3] from being read.
      EXPECT_TRUE(i + 1 == files.size() || !outcomes[i + 1].done());
    };
    chain.push_back(http.get(net::videoThumbnailUrl(s, files[i]), callbacks));
  };
  next(0);
  settle(http);
  EXPECT_EQ(refused.failures, 1);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(outcomes[i].completes, 1);
    EXPECT_TRUE(outcomes[i].response.body ==
                tonvika::test::readContentFile("mobile/listas/videos/imagens/" + files[i]));
  }
}

TEST(CurlHttp, RequestsMayOutliveTheClient) {
  DemoServer server({"--hold", "request_list_videos.php"});
  Outcome o;
  rt::HttpRequest request;
  {
    rt::libs::CurlHttp http;
    // The handle is declared outside this block and the client inside, so the client is destroyed
    // first, with the held request still open.
    request = http.get(stateFor(server).path_requests + "request_list_videos.php", recordInto(o));
    http.poll();
    EXPECT_TRUE(request.pending());
  }
  EXPECT_FALSE(request.pending());
  // Cancelling through a handle whose client is gone must do nothing. The outcome stays empty as
  // well: destroying the client drops the request without calling onFailure.
  request.cancel();
  EXPECT_FALSE(o.done());
}

// A loopback HTTP/1.1 service on one thread: a GET gets "ok" on a kept-alive connection; a
// post is read whole, counted, and its connection closed without a byte of answer.
class SilentPostService {
 public:
  SilentPostService() {
    sockaddr_in address{};
    listener_ = tonvika::test::listenOnLoopback(8, address);
    port_ = ntohs(address.sin_port);
    // Started last, as the thread uses the listening socket from its first line.
    thread_ = std::thread([this] { serve(); });
  }
  ~SilentPostService() {
    // The thread sees the flag within about 20 ms, when its poll() times out. It must be joined
    // before the sockets are closed, because it works on the same map without a lock.
    stop_ = true;
    thread_.join();
    for (auto& [fd, pending] : connections_) close(fd);
    close(listener_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int posts() const { return posts_; }

 private:
  void serve() {
    while (!stop_) {
      // Rebuilt for each round, with the listener at index 0. Handling an event may add or erase
      // connections, which changes the map but not this copy; a connection accepted now is first
      // polled in the next round.
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (const auto& [fd, pending] : connections_) fds.push_back({fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) accept();
      for (std::size_t i = 1; i < fds.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLHUP)) readFrom(fds[i].fd);
    }
  }

  void accept() {
    int fd = ::accept(listener_, nullptr, nullptr);
    // Indexing the map creates an empty buffer for the new connection.
    if (fd >= 0) connections_[fd];
  }

  void readFrom(int fd) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return hangUp(fd);
    std::string& pending = connections_[fd];
    pending.append(buffer, static_cast<std::size_t>(n));
    // One read may hold several requests, so they are handled until answerOne() finds none
    // complete. After a post, `pending` no longer exists, and the false return keeps it from being
    // touched again.
    while (answerOne(fd, pending)) {
    }
  }

  // Handles the first whole request in `pending`; false when none is complete yet, or when
  // the connection has been closed.
  bool answerOne(int fd, std::string& pending) {
    std::size_t headEnd = pending.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    std::size_t bodyLength = 0;
    std::size_t at = pending.find("Content-Length: ");
    // The name with its colon and space is 16 characters long. The test against headEnd ignores
    // the same text inside a body; without the header the body counts as empty.
    if (at != std::string::npos && at < headEnd) bodyLength = std::stoul(pending.substr(at + 16));
    // The blank line takes 4 bytes: with headEnd at 100 and a body of 15 the request ends at 119,
    // and anything after that belongs to the next one.
    std::size_t end = headEnd + 4 + bodyLength;
    if (pending.size() < end) return false;
    // Read before the erase, which removes the request line.
    bool post = pending.compare(0, 5, "POST ") == 0;
    pending.erase(0, end);
    if (post) {
      ++posts_;
      // Erases the map entry that `pending` refers to, so the function must return without using
      // it. The post is counted first, so the count is up to date by the time the client sees the
      // hang-up.
      hangUp(fd);
      return false;
    }
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
    return write(fd, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
  }

  void hangUp(int fd) {
    close(fd);
    connections_.erase(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::map<int, std::string> connections_;  // what each connection has sent and is not handled yet
  std::atomic<int> posts_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Counts {
  int completes = 0;
  int failures = 0;
};

rt::HttpCallbacks countInto(Counts& c) {
  rt::HttpCallbacks callbacks;
  callbacks.onComplete = [&c](const rt::HttpResponse&) { ++c.completes; };
  callbacks.onFailure = [&c](const rt::HttpFailure&) { ++c.failures; };
  return callbacks;
}

struct PostCase {
  std::string name;
  int getsBefore;  // requests that leave a kept-alive connection to the service behind
};

class PostOnce : public testing::TestWithParam<PostCase> {};

// libcurl by itself resends a request when a reused connection closes before any byte of the
// answer. For a post that would mean two submissions, so the cases differ in whether a kept-alive
// connection is there to be reused.
TEST_P(PostOnce, AServiceThatHangsUpGetsThePostOnceAndTheSenderAFailure) {
  SilentPostService service;
  rt::libs::CurlHttp http;
  for (int i = 0; i < GetParam().getsBefore; ++i) {
    Counts get;
    auto request =
        http.get(service.url("/mobile/listas/queries/request_update.php"), countInto(get));
    // Waits for the end of the GET, so that its connection is idle and ready for the post.
    ASSERT_TRUE(pollUntil(http, [&] { return get.completes + get.failures > 0; }));
    ASSERT_EQ(get.completes, 1);
  }
  Counts post;
  auto request = http.post(service.url("/form/submit?formId=2"),
                           {{"mauticform[email]", "ana@exemplo.com"}}, countInto(post));
  settle(http);
  // The service's own count decides: a client that had sent the post twice could still report one
  // failure.
  EXPECT_EQ(service.posts(), 1);
  EXPECT_EQ(post.failures, 1);
  EXPECT_EQ(post.completes, 0);
}

// The name of each case becomes part of the test's name, where googletest takes only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Connections, PostOnce,
                         testing::Values(PostCase{"OnAFreshClient", 0},
                                         PostCase{"AfterAKeptAliveGet", 1},
                                         PostCase{"AfterSeveralGets", 3}),
                         [](const testing::TestParamInfo<PostCase>& info) {
                           return info.param.name;
                         });

// A loopback server played by hand: each connection on a thread of its own reads one request
// (its head and a body of Content-Length) and hands it to `answer`, which writes what it
// likes and may take its time; the connection is closed after it.
class HandServer {
 public:
  using Answer = std::function<void(int fd, const std::string& request, const HandServer&)>;

  explicit HandServer(Answer answer) : answer_(std::move(answer)) {
    sockaddr_in address{};
    listener_ = tonvika::test::listenOnLoopback(64, address);
    port_ = ntohs(address.sin_port);
    // Started once the listener and the port are set, since the new thread reads the listener at
    // once.
    acceptor_ = std::thread([this] { acceptAll(); });
  }
  ~HandServer() {
    stop_ = true;
    // The acceptor is joined first: after that nothing adds to connections_ and the loop below can
    // walk it. An answer that writes for long must watch stopping(), or its join would never
    // return.
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
    close(listener_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  int requests() const { return requests_; }
  bool stopping() const { return stop_; }

 private:
  void acceptAll() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int fd = accept(listener_, nullptr, nullptr);
      if (fd >= 0) connections_.emplace_back([this, fd] { serve(fd); });
    }
  }
  // The check for a complete request comes before each read, and the search starts from the
  // beginning each time, so a head or body split over several reads is put together correctly.
  void serve(int fd) {
    std::string request;
    char buffer[4096];
    for (;;) {
      std::size_t headEnd = request.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        std::size_t at = request.find("Content-Length: ");
        std::size_t body =
            at != std::string::npos && at < headEnd ? std::stoul(request.substr(at + 16)) : 0;
        if (request.size() >= headEnd + 4 + body) break;
      }
      pollfd p{fd, POLLIN, 0};
      // Waits in steps of 20 ms, so that a connection on which nothing arrives still notices the
      // stop. A timeout leaves revents at 0 and goes round again.
      if (stop_ || poll(&p, 1, 20) < 0) return (void)close(fd);
      if (p.revents == 0) continue;
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return (void)close(fd);
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // Counted after the whole request has been read and before the answer, so a client that has
    // its answer finds its request in the count.
    ++requests_;
    answer_(fd, request, *this);
    close(fd);
  }

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> connections_;  // only the acceptor's thread adds to it
  std::thread acceptor_;
};

// MSG_NOSIGNAL makes a write to a closed connection return an error; otherwise SIGPIPE would end
// the whole test program. A partial write counts as failure too.
bool writeAll(int fd, const std::string& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// A post answered with a redirect elsewhere is not sent again there, nor turned into a GET
// there: the redirect is the post's answer.
TEST(CurlHttp, APostFollowsNoRedirect) {
  // Answers as the real form would on success, so a client that followed the redirect would report
  // a plausible completion; its request count gives it away.
  HandServer elsewhere([](int fd, const std::string&, const HandServer&) {
    writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\nretorno=Success");
  });
  // HTTP clients commonly turn a post into a GET on 301, 302 and 303, while 307 and 308 ask for
  // the same method and body again, so both kinds of following are covered.
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    HandServer service([&](int fd, const std::string&, const HandServer&) {
      writeAll(fd, "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " +
                       elsewhere.url("/taken") + "\r\nContent-Length: 0\r\n\r\n");
    });
    rt::libs::CurlHttp http;
    Outcome post;
    auto request = http.post(service.url("/mobile/phpMailRegister.php"),
                             {{"email", "ana@exemplo.com"}}, recordInto(post));
    settle(http);
    EXPECT_EQ(service.requests(), 1);
    EXPECT_EQ(post.completes, 1);
    EXPECT_EQ(post.response.status, status);
    EXPECT_EQ(post.response.body, "");
  }
  EXPECT_EQ(elsewhere.requests(), 0) << "the address went to where the redirect pointed";
}

// A body dripped in fast enough for the stall rule (a byte every 100 ms) still ends a whole
// answer at its deadline; a stream goes on as long as it moves.
TEST(CurlHttp, AWholeAnswerHasADeadlineAndAStreamHasNone) {
  HandServer dripping([](int fd, const std::string&, const HandServer& server) {
    // At about 10 bytes a second the promised 100000 would take close to three hours, so the body
    // cannot finish during the test.
    if (!writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
    // Ends when the server is being destroyed or when the client has closed the connection and the
    // write fails; the destructor's join depends on it.
    while (!server.stopping() && writeAll(fd, "[")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  rt::libs::CurlHttpOptions options;
  options.answerDeadlineMs = 1000;
  rt::libs::CurlHttp http(options);
  Outcome list;
  StreamOutcome audio;
  const auto start = std::chrono::steady_clock::now();
  auto listRequest =
      http.get(dripping.url("/mobile/listas/queries/request_list_videos.php"), recordInto(list));
  auto audioRequest = http.stream(dripping.url("/a.mp3"), recordInto(audio));
  ASSERT_TRUE(pollUntil(
      http, [&] { return list.done(); }, 10000));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(list.failures, 1);
  EXPECT_EQ(list.failure.status, 0);
  // The lower bound shows that the deadline ended the request and not some earlier error; 900
  // instead of 1000 leaves room for timer differences.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(5));
  // The condition is never true, so this polls for one more second. The stream is then about twice
  // as old as the deadline and has some 20 bytes, well over the 10 asked for below.
  pollUntil(
      http, [] { return false; }, 1000);
  EXPECT_FALSE(audio.done()) << audio.failure.message;
  EXPECT_GT(audio.bytes.size(), 10u);
}

// Answers after a pause of 0 to 15 ms, some with a second pause between the head and the body,
// each connection its own pauses (drawn from its request's path).
void answerAtARandomMoment(int fd, const std::string& request, const HandServer&) {
  // The generator is local to the call, so the connection threads share no state, and requests
  // with different paths get different seeds.
  std::minstd_rand random(static_cast<unsigned>(std::hash<std::string>{}(request)));
  auto pause = [&] { std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000)); };
  pause();
  if (!writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n")) return;
  // About half of the answers have their head and body apart, so the client may be woken for the
  // head alone and must be woken again for the rest.
  if (random() % 2) pause();
  writeAll(fd, "[{}]");
}

struct WakeCase {
  const char* what;
  bool watcher;  // the client's own thread wakes the loop; else the loop sleeps in wait()
};

class WakeUps : public testing::TestWithParam<WakeCase> {};

// Many requests, eight at a time, answered at random moments while the loop sleeps: every
// answer ends the sleep. A sleep that runs its full second while answers are on their way has
// missed a wake-up.
TEST_P(WakeUps, EveryAnswerEndsTheLoopsSleep) {
  HandServer server(answerAtARandomMoment);
  SleepingLoop loop;
  rt::libs::CurlHttpOptions options;
  // Without a waker the loop below sleeps in http.wait() instead, so the two cases test separate
  // ways of being woken.
  if (GetParam().watcher) options.wakeLoop = loop.waker();
  rt::libs::CurlHttp http(options);
  constexpr int kRequests = 300;
  constexpr int kInFlight = 8;
  constexpr int kSleepMs = 1000;
  // Sized for all requests at the start, since the callbacks refer to its elements.
  std::vector<Outcome> outcomes(kRequests);
  std::vector<rt::HttpRequest> requests;
  int issued = 0, done = 0, missed = 0;
  // Recounts from scratch, so it is right however many answers one poll() delivers. Failures count
  // as done too, which keeps the loop from waiting for them.
  auto countDone = [&] {
    done = 0;
    for (const Outcome& o : outcomes) done += o.done();
  };
  const auto start = std::chrono::steady_clock::now();
  // The overall limit of 60 seconds ends the test when answers fail to come; the check of done
  // then fails.
  while (done < kRequests && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    // Tops up to eight open requests: with 8 issued and 3 done, 5 are open, so three more go out
    // and issued becomes 11. At least one is therefore open at each sleep.
    for (; issued < kRequests && issued - done < kInFlight; ++issued) {
      requests.push_back(
          http.get(server.url("/r/" + std::to_string(issued)), recordInto(outcomes[issued])));
    }
    if (GetParam().watcher) {
      missed += !loop.sleep(kSleepMs);
    } else {
      const auto before = std::chrono::steady_clock::now();
      http.wait(kSleepMs);
      // The result of wait() is not looked at, so the clock decides: a sleep of the full 1000 ms
      // is a miss, as the pauses before an answer add up to less than 30 ms.
      missed += std::chrono::steady_clock::now() - before >= std::chrono::milliseconds(kSleepMs);
    }
    // Sleeping delivers nothing by itself; the callbacks run here, so the count has to follow it.
    http.poll();
    countDone();
  }
  EXPECT_EQ(done, kRequests);
  EXPECT_EQ(missed, 0);
  // done includes failures, so the completions are added up separately to show that all the
  // requests really got their answer.
  int completes = 0;
  for (const Outcome& o : outcomes) completes += o.completes;
  EXPECT_EQ(completes, kRequests);
}

INSTANTIATE_TEST_SUITE_P(Loops, WakeUps,
                         testing::Values(WakeCase{"WokenByTheWatcher", true},
                                         WakeCase{"SleepingInWait", false}),
                         [](const testing::TestParamInfo<WakeCase>& info) {
                           return std::string(info.param.what);
                         });

}  // namespace
