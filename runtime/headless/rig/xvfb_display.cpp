/*
 * Starts Xvfb as a child process and learns its display number through a pipe. Success sets pid_
 * and points $DISPLAY at the new server; the destructor then restores the old value and ends the
 * child. A failed start leaves the environment untouched and pid_ at -1.
 */
#include "runtime/headless/rig/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <vector>

namespace rt::headless {
namespace {

// Xvfb writes its display number once it takes connections; it starts in well under this.
constexpr int kStartTimeoutMs = 10000;

// The timeout applies to each wait for a byte. End of file, an error or a timeout ends the line
// early, possibly empty.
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
  std::string fd = std::to_string(fds[1]),
              screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                   screen, "-nolisten",  "tcp", "-noreset"};
  // These pointers look into the strings of args, which must stay unchanged until execvp.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // The server goes with the program, even when the program crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would come, so the changed parent id
    // is checked for.
    if (getppid() != parent) _exit(1);
    close(fds[0]);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  // With this end left open here, a child that exits early would not show as end of file, and the
  // read would wait out its timeout.
  close(fds[1]);
  std::string number = pid > 0 ? readLine(fds[0], kStartTimeoutMs) : "";
  close(fds[0]);
  if (number.empty()) {
    int status = 0;
    if (pid > 0) {
      // A child that has already exited keeps its status, so the 127 from a failed execvp can
      // still be told apart below.
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
    }
    whyNot_ = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "Xvfb is not installed"
                                                                         : "Xvfb did not start";
    return;
  }
  pid_ = pid;
  name_ = ":" + number;
  if (const char* display = std::getenv("DISPLAY")) {
    hadDisplay_ = true;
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
