// tonvika-server: the demo content server for running and testing the app.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "runtime/libs/installed_data.h"

#include "server/command_line.h"
#include "server/content_server.h"

namespace {

// The kernel ends the server when the process that started it ends, even by kill -9, so a
// killed `run` leaves no server behind on its port.
bool followParent(int parent) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  return getppid() == parent;  // it may have gone before the line above
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tonvika::server;
  // Installed, the demo content lies in ../share/tonvika-demo-server beside the program.
  Options defaults;
  defaults.root =
      rt::libs::dataBesideProgram(rt::libs::runningProgram(), "tonvika-demo-server", defaults.root);
  std::string error;
  bool help = false;
  std::optional<Options> options =
      parseOptions(std::vector<std::string>(argv + 1, argv + argc), error, help, defaults);
  if (help) {
    std::cout << usage(defaults);
    return 0;
  }
  if (!options) {
    std::cerr << "tonvika-server: " << error << "\n" << usage(defaults);
    return 2;
  }
  if (options->parent != 0 && !followParent(options->parent)) {
    std::cerr << "tonvika-server: process " << options->parent
              << " is not (or no longer) its parent\n";
    return 1;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(options->root, ec)) {
    std::cerr << "tonvika-server: no content folder " << options->root << "\n";
    return 1;
  }
  ContentServer server(*options, [](const std::string& line) { std::cout << line << std::endl; });
  int port = server.bind();
  if (port < 0) {
    std::cerr << "tonvika-server: cannot listen on 127.0.0.1:" << options->port
              << " (is another server using the port?)\n";
    return 1;
  }
  std::cout << "listening on http://127.0.0.1:" << port << "/" << std::endl;
  server.run();
  return 0;
}
