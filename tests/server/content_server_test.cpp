// server/content_server, server/command_line: the demo server's own promises: its root is a
// fence, files carry their length, its options are read as documented and bad ones are refused.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "runtime/libs/curl_http.h"

#include "net/api.h"

#include "server/command_line.h"

#include "tests/support/demo_server.h"
#include "tests/support/polling.h"

namespace {

using tonvika::test::DemoServer;

// A small content folder of the tests' own, used where the demo content would not do: for the
// fence around the root and for content that is broken.
const std::string kFixtureRoot = TONVIKA_TEST_FIXTURES "/server/root";

// One request written by hand, so that the target reaches the server exactly as given (an
// HTTP client would tidy "../" away first). Returns the whole answer.
std::string rawRequest(int port, const std::string& target, const std::string& headers = "") {
  // When the connection fails, the answer stays empty; statusOf turns that into 0, which no test
  // here accepts.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // "Connection: close" asks the server to hang up after its answer, which ends the reading loop
    // below without waiting for the deadline. The extra headers go right before the blank line, so
    // each must bring its own "\r\n".
    std::string request = "GET " + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
                          "\r\n";
    send(fd, request.data(), request.size(), 0);
    // Ten seconds bound the whole answer, not each read. At the deadline, whatever has arrived so
    // far is returned.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      // Waits in slices of 100 ms, so that a silent server still lets the loop look at the
      // deadline.
      if (poll(&p, 1, 100) <= 0) continue;
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      // 0 means the server closed its side, a negative value an error; either way nothing more
      // will come.
      if (n <= 0) break;
      // Appending by count keeps the zero bytes of audio and video bodies.
      answer.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return answer;
}

int statusOf(const std::string& answer) {
  // In "HTTP/1.1 404 Not Found" the first nine characters are the protocol and a space, so
  // characters 9 to 11 are "404". An answer too short to hold a status gives 0.
  return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
}

TEST(DemoServer, NeverServesOutsideItsRoot) {
  DemoServer server({"--root", kFixtureRoot});
  // The same climb out of /mobile in different spellings: plain, percent-encoded in both letter
  // cases, with backslashes, after a zero byte, after a doubled slash, and through a file used as
  // if it were a folder.
  const char* targets[] = {
      "/mobile/../../segredo.txt",
      "/mobile/./../../segredo.txt",
      "/mobile/%2e%2e/%2e%2e/segredo.txt",
      "/mobile/%2E%2E%2F%2E%2E%2Fsegredo.txt",
      "/mobile/..%2f..%2fsegredo.txt",
      "/mobile/..\\..\\segredo.txt",
      "/mobile/%5c..%5c..%5csegredo.txt",
      "/mobile/fora.txt",  // a link that points out of the folder
      "/mobile/dentro.txt/../../../segredo.txt",
      "/mobile/%00/../../segredo.txt",
      "/mobile//../../segredo.txt",
  };
  for (const char* target : targets) {
    std::string answer = rawRequest(server.port(), target);
    int status = statusOf(answer);
    // Any of the three refusals will do, as the spellings may be turned down at different stages.
    // A status of 0 fails, so a server that is down does not pass for one that refuses.
    EXPECT_TRUE(status == 400 || status == 403 || status == 404) << target << " -> " << status;
    // Checked apart from the status, since an error answer could still carry the file's text in
    // its body.
    EXPECT_EQ(answer.find("segredo-conteudo"), std::string::npos) << target;
  }
  // The counterpart: a server that refused everything would pass the loop above, so a file inside
  // the root must still be served.
  std::string inside = rawRequest(server.port(), "/mobile/dentro.txt");
  EXPECT_EQ(statusOf(inside), 200);
  EXPECT_NE(inside.find("conteudo de dentro"), std::string::npos);
}

TEST(DemoServer, FilesCarryTheirLength) {
  DemoServer server;
  // Written without a leading slash because the same path serves two uses: readContentFile takes
  // it as it is, and the request puts "/" before it.
  const std::string file = "mobile/listas/exerciciosExe/apoio_escala_o.mp3";
  std::string answer = rawRequest(server.port(), "/" + file);
  std::size_t size = tonvika::test::readContentFile(file).size();
  EXPECT_EQ(statusOf(answer), 200);
  // The line end is part of the search, so that the whole number has to match; without it, an
  // expected 50 would also be found in "Content-Length: 500".
  EXPECT_NE(answer.find("Content-Length: " + std::to_string(size) + "\r\n"), std::string::npos);
  EXPECT_NE(answer.find("Content-Type: audio/mpeg\r\n"), std::string::npos);
}

// A range of a file (an audio's playing point moved, a resumed download) is answered as partial
// content, whether the file goes out at once or at --rate.
TEST(DemoServer, ARangeOfAFileIsPartialContent) {
  const std::string file = "mobile/listas/exerciciosExe/apoio_escala_o.mp3";
  const std::string bytes = tonvika::test::readContentFile(file);
  // One server per way of sending. The failure messages print options.size(), which is 0 for the
  // run without options and 2 for the one with --rate.
  for (std::vector<std::string> options : {std::vector<std::string>{}, {"--rate", "4000000"}}) {
    DemoServer server(options);
    // Both ends of a byte range are included, so 100-199 is 100 bytes, starting at offset 100 of
    // the file.
    std::string answer = rawRequest(server.port(), "/" + file, "Range: bytes=100-199\r\n");
    EXPECT_EQ(statusOf(answer), 206) << options.size();
    EXPECT_NE(answer.find("Content-Range: bytes 100-199/" + std::to_string(bytes.size())),
              std::string::npos);
    const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    EXPECT_EQ(body.size(), 100u) << options.size();
    // Compared inside EXPECT_TRUE so that a failure does not print raw audio bytes.
    EXPECT_TRUE(body == bytes.substr(100, 100)) << options.size();
  }
}

// The embedded player's stand-in: a page per video id, with the id shown as text, and its clip.
TEST(DemoServer, StandsInForTheEmbeddedPlayer) {
  DemoServer server;
  // The query after the id must not become part of it: the page is expected to show "abc123"
  // directly before "</p>".
  std::string page = rawRequest(server.port(), "/embed/abc123?rel=0&fs=1");
  EXPECT_EQ(statusOf(page), 200);
  EXPECT_NE(page.find("Content-Type: text/html"), std::string::npos);
  EXPECT_NE(page.find("<video src=\"/embed/aula.webm\""), std::string::npos);
  EXPECT_NE(page.find("abc123</p>"), std::string::npos);
  // The id decodes to <script>x" and must come back as text, with the angle brackets and the quote
  // escaped. The first check alone would also pass on an empty page, so the second one looks for
  // the escaped form.
  std::string hostile = rawRequest(server.port(), "/embed/%3Cscript%3Ex%22");
  EXPECT_EQ(hostile.find("<script>"), std::string::npos);
  EXPECT_NE(hostile.find("&lt;script&gt;x&quot;</p>"), std::string::npos);
  // The clip shares the /embed/ prefix with the pages, so its name must be answered with the video
  // and not be taken for a video id.
  std::string clip = rawRequest(server.port(), "/embed/aula.webm");
  EXPECT_EQ(statusOf(clip), 200);
  EXPECT_NE(clip.find("Content-Type: video/webm\r\n"), std::string::npos);
  EXPECT_NE(clip.find("Content-Length: " +
                      std::to_string(tonvika::test::readContentFile("embed/aula.webm").size())),
            std::string::npos);
  // An empty id has no page, and ".." does not lead from the player's pages to the content lists.
  EXPECT_EQ(statusOf(rawRequest(server.port(), "/embed/")), 404);
  EXPECT_EQ(statusOf(rawRequest(server.port(), "/embed/../dados/videos.json")), 404);
}

TEST(DemoServer, AnswersTheVersionItIsGiven) {
  // The space in the version shows that the value survives being encoded by the server and decoded
  // by the app's own decodeVariables.
  DemoServer server({"--version", "2.3.15 beta"});
  rt::libs::CurlHttp http;
  tonvika::AppState s;
  tonvika::net::setServerBases(s, server.base());
  std::string body;
  bool done = false;
  rt::HttpCallbacks callbacks;
  callbacks.onComplete = [&](const rt::HttpResponse& r) {
    body = r.body;
    done = true;
  };
  // A failure ends the wait too. The body then stays empty and the version check below fails,
  // instead of the test sitting out the polling time.
  callbacks.onFailure = [&](const rt::HttpFailure&) { done = true; };
  auto request = http.get(tonvika::net::versionRequestUrl(s), callbacks);
  ASSERT_TRUE(tonvika::test::pollUntil(http, [&] { return done; }));
  auto variables = tonvika::net::decodeVariables(body);
  EXPECT_EQ(variables["Sver"], "2.3.15 beta");
  EXPECT_EQ(variables["Surl"].rfind("https://", 0), 0u);
}

// The demo has what the app's long text and its scrolling audio list need to be tried: a text
// of several screens and a video with more audios than the panel shows at once, all served.
TEST(DemoServer, ItsContentShowsTheLongTextAndTheLongAudioList) {
  DemoServer server;
  // Fetches a target and gives back what follows the blank line after the headers, or "" when
  // there is none. The status is checked here, so every list the test asks for must be served with
  // 200.
  auto body = [&](const std::string& target) {
    std::string answer = rawRequest(server.port(), target);
    EXPECT_EQ(statusOf(answer), 200) << target;
    std::size_t start = answer.find("\r\n\r\n");
    return start == std::string::npos ? std::string() : answer.substr(start + 4);
  };
  const std::string scripts = "/mobile/listas/queries/";
  // The lists are read with the app's own readers, so the test measures the records as the app
  // would get them.
  auto videos = tonvika::net::readVideoList(body(scripts + "request_list_videos.php")).records;
  std::size_t longestText = 0, mostAudios = 0;
  for (const auto& video : videos) {
    longestText = std::max(longestText, video.texto.size());
    // The audio list is asked for by the video's url field, which serves as its id.
    auto audios = tonvika::net::readAudioList(
                      body(scripts + "request_list_videos_audios.php?id_video=" + video.url))
                      .records;
    mostAudios = std::max(mostAudios, audios.size());
    for (const auto& audio : audios) {
      EXPECT_EQ(
          statusOf(rawRequest(server.port(), "/mobile/listas/videos/audios/" + audio.nome_arquivo)),
          200)
          << audio.nome_arquivo;
    }
  }
  // Both maxima start at 0, so an empty or unreadable video list fails here rather than passing
  // because the loops had nothing to do.
  EXPECT_GE(longestText, 3000u);
  EXPECT_GE(mostAudios, 8u);
}

TEST(DemoServer, BrokenContentIsAServerError) {
  DemoServer server({"--root", kFixtureRoot});
  // A script that exists but whose content is broken gives 500, an unknown script 404, so the two
  // cases can be told apart.
  EXPECT_EQ(statusOf(rawRequest(server.port(), "/mobile/listas/queries/request_list_videos.php")),
            500);
  EXPECT_EQ(statusOf(rawRequest(server.port(), "/mobile/listas/queries/request_nada.php")), 404);
}

TEST(DemoServer, RefusesBadOptions) {
  // Covers values that are no number or out of range, a word that is not among the choices, an
  // option without its value, a failure mode without its text, and an unknown name.
  const std::vector<std::vector<std::string>> refused = {
      {"--port", "abc"}, {"--port", "70000"}, {"--rate", "-1"},        {"--lead-form", "talvez"},
      {"--fail"},        {"--fail", "drop:"}, {"--desconhecida", "1"},
  };
  for (const auto& options : refused)
    EXPECT_EQ(tonvika::test::exitStatusOf(options), 2) << options[0];
  // These options are well formed, but the root does not exist: that exits with 1, apart from the
  // 2 of a bad command line.
  EXPECT_EQ(tonvika::test::exitStatusOf({"--port", "0", "--root", "/nao/existe"}), 1);
  EXPECT_EQ(tonvika::test::exitStatusOf({"--help"}), 0);
}

TEST(DemoServerOptions, RepeatedOnesAddUpOrKeepTheLast) {
  using tonvika::server::FailMode;
  std::string error;
  // Starts as true so that the check below proves parseOptions sets it, and does not merely leave
  // it alone.
  bool help = true;
  // A text after --fail is split at the colon only when a known mode stands before it:
  // "drop:audios/" becomes Drop with "audios/", while "slow:d" stays whole as an Unavailable
  // pattern. --fail and --hold collect their values; of the two --port values the second counts.
  auto options = tonvika::server::parseOptions({"--fail",          "request_list_",
                                                "--fail",          "drop:audios/",
                                                "--fail",          "stall:a",
                                                "--fail",          "endless:b",
                                                "--fail",          "503:c",
                                                "--fail",          "slow:d",
                                                "--hold",          "x",
                                                "--hold",          "y",
                                                "--port",          "9000",
                                                "--port",          "010",
                                                "--rate",          "32000",
                                                "--lead-form",     "down",
                                                "--body-limit-ms", "2500",
                                                "--parent",        "42"},
                                               error, help);
  // Stops the test here on failure, because the lines below dereference options.
  ASSERT_TRUE(options) << error;
  EXPECT_FALSE(help);
  // Rules are turned into pairs so that one comparison covers modes, patterns and their order.
  std::vector<std::pair<FailMode, std::string>> rules;
  for (const auto& rule : options->failRules) rules.emplace_back(rule.mode, rule.pattern);
  EXPECT_EQ(rules,
            (std::vector<std::pair<FailMode, std::string>>{{FailMode::Unavailable, "request_list_"},
                                                           {FailMode::Drop, "audios/"},
                                                           {FailMode::Stall, "a"},
                                                           {FailMode::Endless, "b"},
                                                           {FailMode::Unavailable, "c"},
                                                           {FailMode::Unavailable, "slow:d"}}));
  EXPECT_EQ(options->holdPatterns, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(options->port, 10);  // decimal, whatever the leading zero
  EXPECT_EQ(options->rate, 32000u);
  EXPECT_TRUE(options->leadFormDown);
  EXPECT_EQ(options->parent, 42);
  // This option was not given, so it must equal that of a fresh Options; comparing with the
  // default itself keeps the test right when the default changes.
  EXPECT_EQ(options->headerLimitMs, tonvika::server::Options().headerLimitMs);
  EXPECT_EQ(options->bodyLimitMs, 2500);
}

TEST(DemoServerOptions, ABadOneGivesAOneLineMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;  // a part of the message
  };
  // Mostly values just past what is allowed, such as port "0x10", which is not decimal, or "8787 "
  // with a space at its end. Where only the option's name is given as message, the wording is left
  // free.
  const Case cases[] = {
      {{"--port", "0x10"}, "--port: wants a whole number from 0 to 65535"},
      {{"--port", "8787 "}, "--port"},
      {{"--port"}, "--port"},
      {{"--delay-ms", "600001"}, "--delay-ms"},
      {{"--header-limit-ms", "0"}, "--header-limit-ms"},
      {{"--body-limit-ms", "600001"}, "--body-limit-ms"},
      {{"--parent", "0"}, "--parent"},
      {{"--rate", "-1"}, "--rate"},
      {{"--lead-form", "talvez"}, "--lead-form: wants down or up"},
      {{"--fail", "stall:"}, "--fail"},
      {{"--hold", ""}, "--hold"},
      {{"--hold", "x", "y"}, "unknown option y"},  // one TEXT per --hold
      {{"--desconhecida", "1"}, "unknown option --desconhecida"},
  };
  for (const Case& c : cases) {
    std::string error;
    bool help = false;
    EXPECT_FALSE(tonvika::server::parseOptions(c.args, error, help)) << c.args[0];
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // The message must stay on one line, whatever the option or its value.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(DemoServerOptions, TheHelpDescribesEveryOption) {
  const std::string help = tonvika::server::usage();
  // Kept by hand: a new option has to be added here, since the test cannot notice one that the
  // help leaves out.
  for (const char* option : {"-h,--help", "--port N", "--root DIR", "--delay-ms MS", "--rate BYTES",
                             "--version V", "--fail [MODE:]TEXT", "--hold TEXT", "--lead-form down",
                             "--header-limit-ms MS", "--body-limit-ms MS", "--parent PID"}) {
    // Each option must open a line of its own, indented by two spaces and followed by at least two
    // more. That makes the whole spelling match, value name included, and a mention inside another
    // option's description does not count.
    EXPECT_NE(help.find("\n  " + std::string(option) + "  "), std::string::npos) << option << "\n"
                                                                                 << help;
  }
}

}  // namespace
