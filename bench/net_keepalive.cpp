// Thumbnails fetched one after another from the demo server, as a list builds its items:
// over one kept-alive connection (the app's client) against a new connection per request.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/libs/curl_http.h"

#include "net/api.h"

#include "server/content_server.h"

namespace {

// The demo server on a free loopback port, answering from a thread of this process.
tonvika::server::Options loopbackServer() {
  tonvika::server::Options o;
  // Port 0 lets the system pick the port, so the URLs can only be built from the base the running
  // server reports.
  o.port = 0;
  return o;
}

std::vector<std::string> thumbnails(const std::string& base) {
  tonvika::AppState s;
  tonvika::net::setServerBases(s, base);
  return {tonvika::net::videoThumbnailUrl(s, "aquecimento.jpg"),
          tonvika::net::videoThumbnailUrl(s, "respiracao.jpg"),
          tonvika::net::videoThumbnailUrl(s, "afinacao.jpg"),
          tonvika::net::videoThumbnailUrl(s, "vibrato.jpg"),
          tonvika::net::testimonialThumbnailUrl(s, "ana_paula.jpg"),
          tonvika::net::packThumbnailUrl(s, "pack_iniciante.jpg"),
          tonvika::net::bannerPictureUrl(s, "banner_canal.png")};
}

// Blocks until one request has ended, by driving the client on this thread. The callbacks hold
// references to this frame's locals, so it must not return before one of them has set done; a
// failure sets it too, or the loop would never end.
void fetch(rt::libs::CurlHttp& http, const std::string& url, benchmark::State& state) {
  bool done = false;
  rt::HttpCallbacks callbacks;
  callbacks.onComplete = [&](const rt::HttpResponse& r) {
    benchmark::DoNotOptimize(r.body.size());
    done = true;
  };
  callbacks.onFailure = [&](const rt::HttpFailure& f) {
    state.SkipWithError(f.message.c_str());
    done = true;
  };
  rt::HttpRequest request = http.get(url, std::move(callbacks));
  while (!done) {
    http.poll();
    // The poll may just have completed the request; waiting then would add idle time to the
    // measurement.
    if (!done) http.wait(5);
  }
}

void SequentialPictures(benchmark::State& state) {
  tonvika::server::BackgroundServer server(loopbackServer(), [](const std::string&) {});
  rt::libs::CurlHttpOptions options;
  options.reuseConnections = state.range(0) == 1;
  rt::libs::CurlHttp http(options);
  std::vector<std::string> urls = thumbnails(server.base());
  std::size_t next = 0;
  // One client serves all iterations, so a kept connection can carry over from one to the next.
  // The eighth request fetches the first of the seven pictures again.
  for (auto _ : state) fetch(http, urls[next++ % urls.size()], state);
  double requests = static_cast<double>(state.iterations());
  state.counters["requests_per_s"] = benchmark::Counter(requests, benchmark::Counter::kIsRate);
  state.counters["connections"] = static_cast<double>(http.connectionsOpened());
  // For example, 1000 requests over a single connection give 0.001, and one connection for each
  // gives 1.
  state.counters["connections_per_request"] =
      static_cast<double>(http.connectionsOpened()) / requests;
  state.SetLabel(options.reuseConnections ? "kept alive" : "new connection each");
}

// Wall time, because the server answers on another thread and this one partly sleeps in wait,
// which its CPU time would leave out.
BENCHMARK(SequentialPictures)->ArgName("reuse")->Arg(1)->Arg(0)->UseRealTime();

}  // namespace
