/*
 * Spawns the server binary as a child process with its standard output on a pipe, and takes the
 * port from the first line it prints. Whatever arrives on the pipe collects in pending_: readLine
 * waits for one line at start-up, and drain later turns each complete line into a JSON entry of
 * log_. Requests are thus read only when a test asks for them, with no reader thread. The free
 * functions run the binary to its end for an exit status, find a port and read content files.
 */
#include "tests/support/demo_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tonvika::test {
namespace {

const char* const kBinary = TONVIKA_BINARY_DIR "/server/tonvika-server";
const char* const kListening = "listening on http://127.0.0.1:";

// The pointers lead into the strings of args, so args must outlive the spawn and stay unchanged
// until then. The null at the end is how the spawned program finds the end of its arguments.
std::vector<char*> argvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

DemoServer::DemoServer(std::vector<std::string> options) {
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as its standard
  // output does not inherit the flag and stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the demo server");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<std::string> args = {kBinary, "--port", "0"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv = argvOf(args);
  int spawned = posix_spawn(&pid_, kBinary, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, a read would never report the end of output after the
  // server exits.
  close(fds[1]);
  output_ = fds[0];
  if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + kBinary);
  // drain reads until nothing is left, and on a blocking pipe that last read would hang. Only the
  // read end changes; the server's writes still block.
  fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
  std::string first = readLine(20000);
  // Also reached with an empty line, when the server ended or printed no full line in 20 seconds.
  if (first.rfind(kListening, 0) != 0) throw std::runtime_error("demo server said: " + first);
  port_ = std::stoi(first.substr(std::string(kListening).size()));
}

DemoServer::~DemoServer() {
  // The check matters: kill with -1 would signal every process the test may signal. Waiting
  // afterwards reaps the child, so it is gone when the destructor returns.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) close(output_);
}

std::string DemoServer::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string DemoServer::readLine(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (pending_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{output_, POLLIN, 0};
    // Short waits let the loop look at the deadline again; after a wait with no data the read
    // gives -1 and the loop goes on.
    poll(&p, 1, 100);
    char buffer[4096];
    ssize_t n = read(output_, buffer, sizeof buffer);
    if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
    if (n == 0) break;  // the server ended
  }
  std::size_t end = pending_.find('\n');
  if (end == std::string::npos) return {};
  std::string line = pending_.substr(0, end);
  // Bytes past the newline stay for the next readLine or drain.
  pending_.erase(0, end + 1);
  return line;
}

void DemoServer::drain() {
  char buffer[4096];
  ssize_t n;
  while ((n = read(output_, buffer, sizeof buffer)) > 0)
    pending_.append(buffer, static_cast<std::size_t>(n));
  std::size_t end;
  // A line still being written stays in pending_ until its newline comes: after `{"a":1}`, a
  // newline and `{"b"`, one entry is logged and `{"b"` waits.
  while ((end = pending_.find('\n')) != std::string::npos) {
    log_.push_back(nlohmann::json::parse(pending_.substr(0, end)));
    pending_.erase(0, end + 1);
  }
}

// The reference stays valid as long as the server object, but a later call may append to the log
// and move its entries.
const std::vector<nlohmann::json>& DemoServer::requests() {
  drain();
  return log_;
}

std::vector<nlohmann::json> DemoServer::requestsTo(const std::string& path) {
  std::vector<nlohmann::json> found;
  for (const auto& line : requests()) {
    if (line["path"] == path) found.push_back(line);
  }
  return found;
}

// Waits with no time limit, so the options must make the server exit. The result is -1 when it
// cannot be started or is ended by a signal.
int exitStatusOf(std::vector<std::string> options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {kBinary};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv = argvOf(args);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, kBinary, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int unusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // The port is left at 0, which asks the kernel to choose one; getsockname then reads the choice
  // back.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

std::string contentRoot() { return TONVIKA_TEST_FIXTURES "/../../server/content"; }

// A file that cannot be opened gives an empty string, not an error.
std::string readContentFile(const std::string& relativePath) {
  std::ifstream in(contentRoot() + "/" + relativePath, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace tonvika::test
