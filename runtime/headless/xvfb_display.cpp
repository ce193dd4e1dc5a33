/*
 * Runs an Xvfb server for as long as the object lives and points DISPLAY at it. The constructor
 * spawns the server with a pipe, waits for the display number on it, and only then changes the
 * environment; a failure before that leaves DISPLAY alone and a reason in whyNot_. The destructor
 * restores the variable and ends the server.
 */
#include "runtime/headless/xvfb_display.h"

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace rt::headless {
namespace {

// Xvfb writes its display number once it takes connections; it starts in well under this.
constexpr int kStartTimeoutMs = 10000;

// The timeout applies to each wait for a byte, not to the whole line. End of file, an error or a
// timeout returns what has come so far, so an empty result means no number arrived.
std::string readLine(int fd, int timeoutMs) {
  std::string line;
  pollfd waiting{fd, POLLIN, 0};
  char c = 0;
  while (poll(&waiting, 1, timeoutMs) > 0 && read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

}  // namespace

XvfbDisplay::XvfbDisplay(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) {
    whyNot_ = "no pipe for Xvfb";
    return;
  }
  std::string fd = std::to_string(fds[1]), screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, a server that exits early gives end of file at once
  // instead of using up the timeout.
  close(fds[1]);
  std::string number = spawned == 0 ? readLine(fds[0], kStartTimeoutMs) : "";
  close(fds[0]);
  if (spawned != 0) {
    whyNot_ = "Xvfb is not installed";
    return;
  }
  if (number.empty()) {
    kill(pid, SIGTERM);
    // Collects the ended child, which would otherwise stay a zombie.
    waitpid(pid, nullptr, 0);
    whyNot_ = "Xvfb did not start";
    return;
  }
  pid_ = pid;
  name_ = ":" + number;
  if (const char* display = std::getenv("DISPLAY")) {
    hadDisplay_ = true;
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    previousDisplay_ = display;
  }
  setenv("DISPLAY", name_.c_str(), 1);
}

XvfbDisplay::~XvfbDisplay() {
  if (!running()) return;
  if (hadDisplay_)
    setenv("DISPLAY", previousDisplay_.c_str(), 1);
  else
    unsetenv("DISPLAY");
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace rt::headless
