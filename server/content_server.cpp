#include "server/content_server.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "runtime/http/http.h"

#include "server/guarded_server.h"
#include "server/read_file.h"

namespace tonvika::server {
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

const char* const kScripts = "/mobile/listas/queries/";
const char* const kFiles = "/mobile/";
const char* const kEmbed = "/embed/";
const char* const kTextType = "text/plain; charset=utf-8";
const char* const kJsonType = "application/json; charset=utf-8";
// Each held or stalled answer keeps a worker; the pool grows so that they never keep another
// request (GET /control/release above all) waiting.
constexpr std::size_t kMaxWorkers = 512;
// The two forms post an address or a few fields.
constexpr std::size_t kMaxBody = 64 * 1024;
constexpr std::size_t kEndlessStep = 64 * 1024;
constexpr auto kStallFor = std::chrono::seconds(60);
// A hold ends after this time even without a release, and the request is then answered as usual.
constexpr auto kHoldAtMost = std::chrono::seconds(60);
// 50 ms makes 20 steps a second, which is the 20 that send divides the rate by; the two have to
// change together.
constexpr auto kRateStep = std::chrono::milliseconds(50);

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  // The size test comes first because the subtraction would wrap for a shorter text and compare
  // would then throw.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The target still has its query, so a pattern such as "id_video=3" can match there although the
// path does not hold it.
bool matches(const std::string& pattern, const httplib::Request& req) {
  return req.path.find(pattern) != std::string::npos ||
         req.target.find(pattern) != std::string::npos;
}

std::string contentTypeOf(const std::string& path) {
  if (endsWith(path, ".jpg") || endsWith(path, ".jpeg")) return "image/jpeg";
  if (endsWith(path, ".png")) return "image/png";
  if (endsWith(path, ".webp")) return "image/webp";
  if (endsWith(path, ".mp3")) return "audio/mpeg";
  if (endsWith(path, ".json")) return kJsonType;
  if (endsWith(path, ".webm")) return "video/webm";
  return "application/octet-stream";
}

// Parameters in the form the server received them; a name given twice keeps both values.
json paramsJson(const httplib::Params& params) {
  json out = json::object();
  for (const auto& [name, value] : params) {
    if (!out.contains(name)) {
      out[name] = value;
    } else {
      // The first repeat turns the single value into an array: a=1&a=2 goes from "1" to ["1","2"],
      // and a third value is simply added.
      if (!out[name].is_array()) out[name] = json::array({out[name]});
      out[name].push_back(value);
    }
  }
  return out;
}

// Read from the target alone, so the query and the fields of a posted form stay apart in the log
// and in routePost.
httplib::Params queryOf(const httplib::Request& req) {
  httplib::Params params;
  std::size_t mark = req.target.find('?');
  if (mark != std::string::npos)
    httplib::detail::parse_query_text(req.target.substr(mark + 1), params);
  return params;
}

httplib::Params formOf(const httplib::Request& req) {
  httplib::Params params;
  // Compared as a prefix because the header may go on with "; charset=...". Anything else gives no
  // fields.
  if (req.method == "POST" &&
      startsWith(req.get_header_value("Content-Type"), "application/x-www-form-urlencoded")) {
    httplib::detail::parse_query_text(req.body, params);
  }
  return params;
}

// A missing name and an empty value look the same here; routeScript asks count where the
// difference matters.
std::string valueOf(const httplib::Params& params, const std::string& name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

// The lesson clip, with its controls, and the video's id.
std::string embedPage(const std::string& id) {
  // The id comes straight from the request path, so it is escaped in both places where it enters
  // the page.
  return "<!DOCTYPE html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Vídeo " +
         rt::escapeHtml(id) +
         "</title><style>html,body{margin:0;height:100%;background:#000;overflow:hidden}"
         "video{display:block;width:100%;height:100%;object-fit:contain}"
         "p{position:absolute;left:12px;top:8px;margin:0;padding:2px 8px;border-radius:4px;"
         "background:rgba(0,0,0,.55);color:#fff;font:14px sans-serif}</style></head><body>"
         "<video src=\"/embed/aula.webm\" autoplay controls playsinline></video>"
         "<p>Vídeo de demonstração · " +
         rt::escapeHtml(id) + "</p></body></html>\n";
}

// Path pieces that could leave the content folder are refused before the file system sees them.
bool safeRelativePath(const std::string& path) {
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return false;
  std::istringstream pieces(path);
  std::string piece;
  while (std::getline(pieces, piece, '/')) {
    // Only whole segments count, so a name like "a..b" passes.
    if (piece == ".." || piece == ".") return false;
  }
  return true;
}

}  // namespace

// These names are also the MODE prefixes that --fail accepts and the "fail" values in the log, so
// changing one changes both.
const char* failName(FailMode mode) {
  switch (mode) {
    case FailMode::Unavailable: return "503";
    case FailMode::Drop: return "drop";
    case FailMode::Stall: return "stall";
    case FailMode::Endless: return "endless";
  }
  return "";
}

struct ContentServer::Answer {
  int status = 200;
  std::string contentType = kTextType;
  // Shared, so that a content provider can keep the bytes after handle has returned. It starts as
  // an empty string and not as null, because the log and send read it unchecked.
  std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
  bool isFile = false;  // file bodies follow --rate
  std::optional<FailMode> fail;
  bool held = false;

  static Answer text(int status, std::string body) {
    Answer a;
    a.status = status;
    a.body = std::make_shared<const std::string>(std::move(body));
    return a;
  }
};

// The guard limits are read from the member options_, as the parameter has been moved from by
// then; options_ therefore has to be declared before http_ in the class.
ContentServer::ContentServer(Options options, std::function<void(const std::string&)> log)
    : options_(std::move(options)),
      log_(std::move(log)),
      http_(std::make_unique<GuardedServer>(
          GuardLimits{std::chrono::milliseconds(options_.headerLimitMs),
                      std::chrono::milliseconds(options_.bodyLimitMs), kMaxBody, kMaxWorkers})) {
  std::error_code ec;
  // On failure canonical gives an empty path, which bind reports as -1.
  rootCanonical_ = fs::canonical(options_.root, ec).string();
  // A reply goes out as head and body in two writes; without this, Nagle's algorithm holds
  // the body of every reply after the first on a kept-alive connection until the client's
  // delayed acknowledgement (about 40 ms).
  http_->set_tcp_nodelay(true);
  http_->set_keep_alive_max_count(100);
  http_->set_keep_alive_timeout(5);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  // One pattern takes all paths, so unknown ones also pass through the delay, the holds and the
  // log before they get their 404.
  http_->Get(".*", handler);
  http_->Post(".*", handler);
}

// Defined here, where GuardedServer is a complete type, as the unique_ptr needs it to delete the
// server.
ContentServer::~ContentServer() = default;

int ContentServer::bind() {
  if (rootCanonical_.empty()) return -1;
  return http_->bindDeep("127.0.0.1", options_.port);
}

void ContentServer::run() { http_->listen_after_bind(); }

void ContentServer::stop() { http_->stop(); }

BackgroundServer::BackgroundServer(Options options, std::function<void(const std::string&)> log)
    : server_(std::move(options), std::move(log)) {
  // Bound on the caller's thread, so port_ and base() are settled when the constructor returns.
  // Without a port no thread is started.
  port_ = server_.bind();
  if (port_ > 0) thread_ = std::thread([this] { server_.run(); });
}

BackgroundServer::~BackgroundServer() {
  if (!thread_.joinable()) return;
  // run returns only once the server is stopped, so joining first would wait forever.
  server_.stop();
  thread_.join();
}

std::string BackgroundServer::base() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void ContentServer::handle(const httplib::Request& req, httplib::Response& res) {
  if (options_.delayMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.delayMs));
  bool held = false;
  for (const auto& pattern : options_.holdPatterns) held = held || matches(pattern, req);
  // The hold comes before routing, so a held answer is built from the files as they are after the
  // release.
  if (held) waitForRelease();

  Answer answer;
  // Without --hold this path is routed like any other and ends in a 404. Being handled apart from
  // route, the release is also out of reach of the fail rules.
  if (req.path == "/control/release" && !options_.holdPatterns.empty()) {
    release();
    answer = Answer::text(200, "liberado\n");
  } else {
    answer = route(req);
    for (const auto& rule : options_.failRules) {
      // The first matching rule wins, and a failure that route has already set, as for the
      // marketing form, is kept.
      if (!answer.fail && matches(rule.pattern, req)) answer.fail = rule.mode;
    }
  }
  answer.held = held;
  writeLog(req, answer);
  // Worked out before send, because the answer is moved away there. The later test of res.status
  // leaves a 503 from a fail rule as it is.
  const bool rangeOfFile = answer.isFile && answer.status == 200 && !req.ranges.empty();
  send(std::move(answer), res);
  // cpp-httplib cuts a file's body to the range asked for, but keeps a status that is set: the
  // answer must say it is partial.
  if (rangeOfFile && res.status == 200) res.status = 206;
}

ContentServer::Answer ContentServer::route(const httplib::Request& req) const {
  // POST is settled first, so posting to a file or list path gives a 404.
  if (req.method == "POST") return routePost(req);
  // The script prefix itself begins with "/mobile/", so it has to be tested before the files or
  // scripts would be looked up on disk.
  if (startsWith(req.path, kScripts))
    return routeScript(req.path.substr(std::string(kScripts).size()), req);
  if (startsWith(req.path, kFiles)) return fileAnswer(req.path);
  if (startsWith(req.path, kEmbed)) return routeEmbed(req.path);
  return Answer::text(404, "Não encontrado\n");
}

// The embedded player's stand-in: embed/ID is the player page of the video ID, and the clip
// it plays lies beside it.
ContentServer::Answer ContentServer::routeEmbed(const std::string& path) const {
  // The clip is an ordinary file under embed/ in the content root; other single names are taken as
  // video ids.
  if (endsWith(path, ".webm")) return fileAnswer(path);
  std::string rest = path.substr(std::string(kEmbed).size());
  if (rest.empty() || rest.find('/') != std::string::npos)
    return Answer::text(404, "Não encontrado\n");
  Answer answer = Answer::text(200, embedPage(rest));
  answer.contentType = "text/html; charset=utf-8";
  return answer;
}

ContentServer::Answer ContentServer::routeScript(const std::string& script,
                                                 const httplib::Request& req) const {
  httplib::Params query = queryOf(req);
  // Tests presence only. "id_video=" passes with an empty value, which listAnswer takes as no key,
  // and a keyed file then gives an empty list.
  auto needs = [&](const char* name) { return query.count(name) != 0; };
  if (script == "request_update.php") {
    // Both values are percent-encoded, so an "&" or "=" in the address cannot break up the pairs.
    return Answer::text(200,
                        "Sver=" + httplib::detail::encode_query_param(options_.version) +
                            "&Surl=" + httplib::detail::encode_query_param(options_.updateUrl));
  }
  if (script == "request_list_banners.php") return listAnswer("banners.json", "");
  if (script == "request_list_videos.php") return listAnswer("videos.json", "");
  if (script == "request_list_depoimentos.php") return listAnswer("depoimentos.json", "");
  if (script == "request_list_videos_audios.php" && needs("id_video")) {
    return listAnswer("videos_audios.json", valueOf(query, "id_video"));
  }
  if (script == "request_list_exercicios_packs.php") {
    std::string kind = valueOf(query, "exercicios");
    // moeda has to be there, but its value does not change the list.
    if (kind == "packs" && needs("moeda")) return listAnswer("packs.json", "");
    if (kind == "modulos" && needs("pack"))
      return listAnswer("modulos.json", valueOf(query, "pack"));
    if (kind == "exercicios" && needs("modulo")) {
      return listAnswer("exercicios.json", valueOf(query, "modulo"));
    }
  }
  // Reached by these two scripts only when a parameter is missing or unknown, which makes it a 400
  // and not a 404.
  if (script == "request_list_videos_audios.php" || script == "request_list_exercicios_packs.php") {
    return Answer::text(400, "Parâmetros inválidos\n");
  }
  return Answer::text(404, "Não encontrado\n");
}

ContentServer::Answer ContentServer::routePost(const httplib::Request& req) const {
  httplib::Params form = formOf(req);
  if (req.path == "/mobile/phpMailRegister.php") {
    // An "@" anywhere is enough. A refusal is also a 200; the body alone tells the two apart.
    bool looksLikeAddress = valueOf(form, "email").find('@') != std::string::npos;
    return Answer::text(200, looksLikeAddress ? "retorno=Success" : "retorno=Invalid");
  }
  // formId is taken from the query, even though the request is a POST.
  if (req.path == "/form/submit" && valueOf(queryOf(req), "formId") == "2") {
    Answer answer = Answer::text(200,
                                 "<!DOCTYPE html><html lang=\"pt-BR\"><body><p>Obrigado! Seu "
                                 "e-mail foi cadastrado.</p></body></html>\n");
    answer.contentType = "text/html; charset=utf-8";
    if (options_.leadFormDown) answer.fail = FailMode::Drop;
    return answer;
  }
  return Answer::text(404, "Não encontrado\n");
}

ContentServer::Answer ContentServer::fileAnswer(const std::string& path) const {
  // The leading slash has to go, since joining an absolute path to the root would replace the
  // root.
  std::string relative = path.substr(1);
  if (!safeRelativePath(relative)) return Answer::text(403, "Proibido\n");
  std::error_code ec;
  // canonical resolves links and fails for a missing file. The prefix test further down ends in
  // "/", so that with a root of /srv/demo a link to /srv/demo2/x is still refused.
  fs::path file = fs::canonical(fs::path(rootCanonical_) / relative, ec);
  if (ec || !fs::is_regular_file(file, ec)) return Answer::text(404, "Não encontrado\n");
  // A link inside the folder that points out of it is refused as well.
  if (!startsWith(file.string(), rootCanonical_ + "/")) return Answer::text(403, "Proibido\n");
  std::optional<std::string> bytes = readFile(file);
  if (!bytes) return Answer::text(404, "Não encontrado\n");
  Answer answer;
  answer.contentType = contentTypeOf(path);
  answer.body = std::make_shared<const std::string>(std::move(*bytes));
  answer.isFile = true;
  return answer;
}

// A list from the content's data folder: the whole array, or, with a key, the array stored
// under that key (an unknown key gives an empty list, as a query without rows would).
ContentServer::Answer ContentServer::listAnswer(const std::string& dataFile,
                                                const std::string& key) const {
  // Read anew for each request, so an edited list shows without a restart.
  std::optional<std::string> text = readFile(fs::path(rootCanonical_) / "dados" / dataFile);
  // A file that cannot be read and one that is malformed both end as discarded, and so as a 500.
  json data = text ? json::parse(*text, nullptr, false) : json(json::value_t::discarded);
  if (data.is_discarded()) return Answer::text(500, "Conteúdo com defeito: " + dataFile + "\n");
  // Stays empty when the file's shape does not fit the request, such as a key asked of a plain
  // array.
  json list = json::array();
  if (key.empty() && data.is_array()) list = data;
  if (!key.empty() && data.is_object() && data.contains(key)) list = data[key];
  Answer answer = Answer::text(200, list.dump(2) + "\n");
  answer.contentType = kJsonType;
  return answer;
}

// Unavailable and Endless replace the routed body. Drop and Stall use it with its full length
// announced, so the client can tell that the rest is missing.
void ContentServer::send(Answer answer, httplib::Response& res) {
  if (answer.fail == FailMode::Unavailable) {
    res.status = 503;
    res.set_content("Servidor em manutenção\n", kTextType);
    return;
  }
  if (answer.fail == FailMode::Endless) {
    res.status = 200;
    auto block = std::make_shared<const std::string>(kEndlessStep, 'x');
    res.set_chunked_content_provider(
        answer.contentType, [block](std::size_t, httplib::DataSink& sink) {
          return sink.write(block->data(), block->size());  // until the client gives up
        });
    return;
  }
  res.status = answer.status;
  std::shared_ptr<const std::string> body = answer.body;
  // Lists and pages go out at full speed; only files follow the rate, and 0 means no limit.
  std::size_t rate = answer.isFile ? options_.rate : 0;
  std::optional<FailMode> fail = answer.fail;
  if (!fail && rate == 0) {
    res.set_content(*body, answer.contentType);
    return;
  }
  // A failing body of 1000 bytes gets a step of 500. A rate of 100000 gives 5000 bytes every 50
  // ms, and a rate below 20 is raised to one byte per step.
  std::size_t step = fail ? body->size() / 2 : std::max<std::size_t>(1, rate / 20);
  // The provider is called after send has returned, so it holds its own copies and a share of the
  // body. Without a failure it is called until the length is reached, one step at a time.
  res.set_content_provider(body->size(), answer.contentType,
                           [body, step, fail, first = true](std::size_t offset, std::size_t length,
                                                            httplib::DataSink& sink) mutable {
                             // The first call starts at offset 0 and sends half; the second one
                             // lands here.
                             if (fail && offset > 0) {
                               if (fail == FailMode::Stall) std::this_thread::sleep_for(kStallFor);
                               return false;  // closes the connection in the middle of the body
                             }
                             // The pause goes between pieces, so the first one leaves at once.
                             if (!fail && !first) std::this_thread::sleep_for(kRateStep);
                             first = false;
                             // length: what is left of the range asked for, else of the body
                             std::size_t count = std::min(
                                 {std::max<std::size_t>(step, 1), length, body->size() - offset});
                             return sink.write(body->data() + offset, count);
                           });
}

void ContentServer::waitForRelease() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waiting for the number to change ignores stray wake-ups and frees only those already waiting:
  // one that enters at 4 leaves at 5, and one that enters at 5 needs the next release.
  std::uint64_t generation = releaseGeneration_;
  released_.wait_for(lock, kHoldAtMost, [&] { return releaseGeneration_ != generation; });
}

void ContentServer::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Raised under the lock, or a waiter between its test and its sleep could miss the
    // notification.
    ++releaseGeneration_;
  }
  released_.notify_all();
}

// Status and bytes describe the routed answer, not what went over the wire: a range request is
// logged as 200 with the whole file's size, and a failing one with the full size of its body.
void ContentServer::writeLog(const httplib::Request& req, const Answer& answer) {
  json line = {
      {"method", req.method},
      {"path", req.path},
      {"target", req.target},
      {"query", paramsJson(queryOf(req))},
      {"form", paramsJson(formOf(req))},
      {"status", answer.fail == FailMode::Unavailable ? 503 : answer.status},
      {"bytes", answer.body->size()},
      {"client", req.remote_addr + ":" + std::to_string(req.remote_port)},
  };
  if (req.has_header("Referer")) line["referer"] = req.get_header_value("Referer");
  if (answer.fail) line["fail"] = failName(*answer.fail);
  if (answer.held) line["held"] = true;
  // Keeps lines from different workers apart. The callback runs with mutex_ held, so it must not
  // lead back to release or to another log line.
  std::lock_guard<std::mutex> lock(mutex_);
  // Paths and fields may hold bytes that are not UTF-8; dump would throw on them, so they are
  // replaced. Without indentation the record stays on one line.
  log_(line.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace tonvika::server
