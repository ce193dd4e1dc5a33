// The tonvika program's exit, as a user meets it: the real program in a window of an Xvfb of its
// own (1280 x 2000) against the demo server, a video playing in the web view (its page's and
// network's processes running), then the window closed as a window manager closes it.
//
//   build-rel/bench/bench_app_exit
//
// - BM_CloseToExit: from the close request to the program's end (close_to_exit_ms) and to the
//   end of the last of its child processes (close_to_children_gone_ms). Goal: under 300 ms.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include "runtime/headless/rig/xvfb_display.h"

#include "bench/support/spawned_program.h"
#include "bench/support/xtest_input.h"

namespace {

namespace fs = std::filesystem;
using bench::Program;
using bench::readLine;
using bench::start;
using bench::stop;
using Clock = std::chrono::steady_clock;
const std::string kBinaryDir = TONVIKA_BINARY_DIR;

std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
  for (pid_t pid; list >> pid;) children.push_back(pid);
  return children;
}

bool gone(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("State:", 0) == 0) return line.find('Z') != std::string::npos;
  return true;
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The app's window: the top-level window named "Tonvika" that is larger than GTK's own.
Window appWindow(Display* x) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count);
  for (unsigned i = 0; i < count; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, children[i], &attributes);
    if (XFetchName(x, children[i], &name) && name && std::string(name) == "Tonvika" &&
        attributes.width > 100)
      found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

void askToClose(Display* x, Window window) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  XSendEvent(x, window, False, NoEventMask, &close);
  XFlush(x);
}

// A data folder where the tutorial has been seen: a scripted run goes through it first.
void seeTheTutorial(const std::string& app, const std::string& server, const std::string& data) {
  Program run = start({app, "--script", "-", "--data-dir", data, "--server", server}, true);
  std::string script = "until tutorial_mc visible true\nwait 1500\n";
  for (int page = 0; page < 5; ++page) script += "tap tutorial_mc\nwait 1200\n";
  script += "wait 1500\nquit\n";
  if (write(run.in, script.data(), script.size()) != static_cast<ssize_t>(script.size()))
    throw std::runtime_error("cannot write the script");
  close(run.in);
  run.in = -1;
  waitpid(run.pid, nullptr, 0);
  run.pid = -1;
  stop(run);
}

void BM_CloseToExit(benchmark::State& state) {
  rt::headless::XvfbDisplay display(1280, 2000);
  if (!display.running()) {
    state.SkipWithError(display.whyNot().c_str());
    return;
  }
  Program server = start({kBinaryDir + "/server/tonvika-server", "--port", "0"}, true);
  std::string listening = readLine(server.out);  // listening on http://127.0.0.1:PORT/
  std::string base = listening.substr(listening.find("http://"));
  std::string app = kBinaryDir + "/app/tonvika";
  fs::path data = fs::temp_directory_path() / ("tonvika-bench-exit-" + std::to_string(getpid()));
  seeTheTutorial(app, base, data.string());
  Display* x = XOpenDisplay(nullptr);
  std::vector<double> toExit, toChildrenGone;
  for (auto _ : state) {
    Program shown = start(
        {app, "--data-dir", data.string(), "--server", base, "--embed", base + "embed/"}, false);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    bench::click(x, 133 + 657, 100 + 262);  // the first video of the list, screen (700, 280)
    std::this_thread::sleep_for(std::chrono::seconds(4));
    Window window = appWindow(x);
    std::vector<pid_t> children = childrenOf(shown.pid);
    if (!window || children.empty()) {
      stop(shown);
      state.SkipWithError("the video's page never started");
      break;
    }
    auto closed = Clock::now();
    askToClose(x, window);
    waitpid(shown.pid, nullptr, 0);
    toExit.push_back(msSince(closed));
    for (pid_t child : children)
      while (!gone(child)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    toChildrenGone.push_back(msSince(closed));
    shown.pid = -1;
  }
  XCloseDisplay(x);
  stop(server);
  fs::remove_all(data);
  auto worst = [](const std::vector<double>& v) {
    double m = 0;
    for (double d : v) m = std::max(m, d);
    return m;
  };
  state.counters["close_to_exit_ms"] = worst(toExit);
  state.counters["close_to_children_gone_ms"] = worst(toChildrenGone);
}
BENCHMARK(BM_CloseToExit)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
