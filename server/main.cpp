// tonvika-server: the demo content server for running and testing the app.
#include <iostream>
#include <string>
#include <vector>

#include "server/content_server.h"

int main(int argc, char** argv) {
  using namespace tonvika::server;
  std::string error;
  bool help = false;
  std::optional<Options> options =
      parseOptions(std::vector<std::string>(argv + 1, argv + argc), error, help);
  if (help) {
    std::cout << usage();
    return 0;
  }
  if (!options) {
    std::cerr << "tonvika-server: " << error << "\n" << usage();
    return 2;
  }
  if (options->root.empty()) options->root = TONVIKA_SERVER_CONTENT;

  ContentServer server(*options, [](const std::string& line) { std::cout << line << std::endl; });
  int port = server.bind();
  if (port < 0) {
    std::cerr << "tonvika-server: cannot serve " << options->root << " on 127.0.0.1:"
              << options->port << "\n";
    return 1;
  }
  std::cout << "listening on http://127.0.0.1:" << port << "/" << std::endl;
  server.run();
  return 0;
}
