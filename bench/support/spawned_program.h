// Programs a benchmark starts and drives from outside, as a user's desktop would: started with
// pipes to their standard input and output when asked, their standard error kept off the
// benchmark's report.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// A started program; its standard input and output are pipes when asked for.
struct Program {
  pid_t pid = -1;
  int in = -1, out = -1;
};

inline Program start(const std::vector<std::string>& argv, bool pipes) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
  if (pipes && (pipe(toChild) != 0 || pipe(fromChild) != 0)) throw std::runtime_error("pipe");
  if (pipes) {
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Program p;
  if (posix_spawn(&p.pid, args[0], &actions, nullptr, args.data(), environ) != 0)
    throw std::runtime_error("cannot start " + argv[0]);
  posix_spawn_file_actions_destroy(&actions);
  if (pipes) {
    close(toChild[0]);
    close(fromChild[1]);
    p.in = toChild[1];
    p.out = fromChild[0];
  }
  return p;
}

// One line of the program's output, without its end; empty at the end of the output.
inline std::string readLine(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// Ends the program (SIGTERM) and waits for it.
inline void stop(Program& p) {
  if (p.pid > 0) {
    kill(p.pid, SIGTERM);
    waitpid(p.pid, nullptr, 0);
  }
  if (p.in >= 0) close(p.in);
  if (p.out >= 0) close(p.out);
  p = {};
}

}  // namespace bench
