// The tonvika program: the app in a desktop window, or scripted with no window.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/headless/virtual_audio_input.h"
#include "runtime/libs/installed_data.h"
#include "runtime/sdl/desktop.h"
#include "runtime/sdl/scripted_run.h"

#include "app/config_file.h"
#include "app/desktop_platform.h"
#include "app/program_options.h"
#include "app/root.h"
#include "app/script.h"

#include "tonvika_settings.h"

namespace {

using namespace tonvika;

// The order of the locals matters: they are destroyed in reverse, so root goes before the runtime
// it refers to, and the runtime before the desktop that made its platform.
int runDesktop(const ProgramOptions& options, const AppSettings& settings) {
  // A copy, because options is const and the window also needs two addresses from the final
  // settings, with --server and --embed already applied.
  rt::sdl::DesktopOptions withPlayer = options.desktop;
  withPlayer.webPageAddress = settings.path_server;
  withPlayer.embedBase = settings.path_youtubeEmbed;
  rt::sdl::Desktop desktop(withPlayer);
  rt::Runtime runtime(makeDesktopPlatform(desktop, options.dataDir));
  Root root(runtime, settings);
  root.start();
  return desktop.run(runtime);
}

// A scripted run drives the app through the desktop backend's windowless run.
class ScriptedHost : public ScriptHost {
 public:
  // Keeps references only, so the run, the runtime and the root must outlive the host.
  ScriptedHost(rt::sdl::ScriptedRun& run, rt::Runtime& runtime, Root& root)
      : run_(run), runtime_(runtime), root_(root) {}

  rt::Runtime& runtime() override { return runtime_; }
  Root& root() override { return root_; }
  void run(double ms) override { run_.runFor(runtime_, ms); }
  void rotate(rt::Orientation to) override { run_.turn(to); }

  void sing(const rt::MonoSound* sound) override {
    // A null sound means silence: it stops the singing instead of starting it.
    if (sound)
      run_.microphone().sing(*sound);
    else
      run_.microphone().stopSinging();
  }

  void plugMicrophone(bool in) override {
    if (in)
      run_.microphone().plugIn();
    else
      run_.microphone().unplug();
  }

  nlohmann::json browser() const override { return run_.browserAddresses(); }

  nlohmann::json requests() const override {
    nlohmann::json out = nlohmann::json::array();
    // The inner braces are name and value pairs, which nlohmann::json turns into one object per
    // request; the array keeps the order of run_.requests().
    for (const rt::IssuedRequest& r : run_.requests())
      out.push_back({{"method", r.method}, {"url", r.url}, {"body", r.body}});
    return out;
  }

  bool screenshot(const std::string& file) override {
    return run_.screenshot(runtime_.stage(), file);
  }

 private:
  rt::sdl::ScriptedRun& run_;
  rt::Runtime& runtime_;
  Root& root_;
};

// Mirrors runDesktop with a ScriptedRun in the desktop's place. The root is started before the
// first command, so a script finds the app already in its start-up.
int runScriptedApp(std::istream& script, const ProgramOptions& options,
                   const AppSettings& settings) {
  rt::sdl::ScriptedRun scripted(options.desktop, options.dataDir);
  rt::Runtime runtime(scripted.makePlatform());
  Root root(runtime, settings);
  root.start();
  ScriptedHost host(scripted, runtime, root);
  ScriptRunner runner(host, std::cout);
  std::string error;
  // The runner's status becomes the exit status; its message goes to the error stream, apart from
  // the query output on standard output.
  int status = runner.run(script, error);
  if (status != 0) std::cerr << "tonvika: " << error << '\n';
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  if (auto error = readProgramOptions(std::vector<std::string>(argv + 1, argv + argc), options)) {
    std::cerr << "tonvika: " << *error << '\n';
    return 2;
  }
  if (options.help || options.version) {
    std::cout << (options.help ? usage() : versionText());
    return 0;
  }
  // A script that cannot be read ends the run before anything else is looked at.
  std::ifstream scriptFile;
  // "-" opens nothing here, as standard input is chosen at the call below.
  if (!options.script.empty() && options.script != "-") {
    scriptFile.open(options.script);
    if (!scriptFile) {
      std::cerr << "tonvika: cannot read the script " << options.script << '\n';
      return 2;
    }
  }
  // --data-dir refuses an empty value, so empty here means that it was not given. getenv may
  // return null, which defaultDataDir accepts.
  if (options.dataDir.empty())
    options.dataDir = defaultDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  // Installed, the artwork and sounds lie in ../share/tonvika beside the program.
  options.desktop.assetDir = rt::libs::dataBesideProgram(rt::libs::runningProgram(), "tonvika",
                                                         tonvika::settings::assetDir);
  // With --server given, no configuration file is looked at, so a broken one causes no message
  // either.
  if (options.server.empty()) {
    options.server =
        configuredServer(configFilePaths(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
                         tonvika::settings::path_server, std::cerr);
  }
  AppSettings settings;
  if (!options.server.empty()) settings = withServer(settings, options.server);
  // Set after withServer, so that --embed has the last word on this address.
  if (!options.embed.empty()) settings.path_youtubeEmbed = options.embed;
  // Exceptions from either kind of run end here with status 1; a bad command line or an unreadable
  // script has already returned 2.
  try {
    if (options.script.empty()) return runDesktop(options, settings);
    // Both choices are lvalues that bind as std::istream, so the stream is passed by reference and
    // not copied.
    return runScriptedApp(options.script == "-" ? std::cin : scriptFile, options, settings);
  } catch (const std::exception& e) {
    std::cerr << "tonvika: " << e.what() << '\n';
    return 1;
  }
}
