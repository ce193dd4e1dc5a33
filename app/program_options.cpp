/*
 * Turns the command line into ProgramOptions with CLI11. defineOptions is the one description of
 * the options: readProgramOptions parses with it and usage prints the help from it, so the two
 * cannot drift apart. Text options left out stay empty, which main takes as not given.
 */
#include "app/program_options.h"

#include <CLI/CLI.hpp>

#include "runtime/sdl/desktop_command_line.h"

#include "app/script.h"

#include "tonvika_settings.h"

namespace tonvika {
namespace {

// CLI11 takes an empty string from a validator as success and other text as the error message.
CLI::Validator nonEmpty() {
  return CLI::Validator(
      [](std::string& value) { return value.empty() ? "needs a value" : std::string(); }, "");
}

// Edits the value in place, so the stored address has the slash: one ending in "/app" becomes
// "/app/", and one ending in "/" is unchanged.
CLI::Validator endingInSlash() {
  return CLI::Validator(
      [](std::string& address) {
        if (address.back() != '/') address += '/';
        return std::string();
      },
      "");
}

// The app keeps references to the fields of options, so options must live until parsing is done.
void defineOptions(CLI::App& app, ProgramOptions& options) {
  app.name("tonvika");
  app.description(
      "Tonvika for singing lessons: held upright a content browser, turned sideways a piano.\n"
      "On the desktop the window is the phone's screen; Ctrl+R turns it (and Ctrl+Shift+R the "
      "other\n"
      "way), F12 saves a screenshot.\n"
      "The content server is --server's, else the one that the configuration file names:\n"
      "$XDG_CONFIG_HOME/tonvika/tonvika.conf (else ~/.config/tonvika/tonvika.conf), then\n"
      "/etc/tonvika/tonvika.conf, with a line \"server = URL\"; else the build's.\n");
  app.footer(
      "Script commands:\n" + ScriptRunner::commandHelp() +
      "A PATH is element names joined by \"/\" (check_server_label, piano_mc/C4); lines starting\n"
      "with # are comments.");
  app.set_help_flag("-h,--help", "this text");
  app.add_flag("--version", options.version, "print the program's version and exit");
  // Defaults reach only options added after them, so this stands before the add_option calls. With
  // "--script a --script b", b is kept.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.get_formatter()->column_width(21);
  rt::sdl::addDesktopOptions(app, options.desktop);
  // An explicit empty value is refused, because main would take it for an option left out.
  app.add_option("--data-dir", options.dataDir,
                 "where the app keeps its store (default: $XDG_DATA_HOME/tonvika,\n"
                 "else ~/.local/share/tonvika)")
      ->type_name("DIR")
      ->check(nonEmpty());
  app.add_option(
         "--server", options.server,
         "the content server's base address (default: the configuration\nfile's, else the build's)")
      ->type_name("URL")
      ->check(rt::sdl::webAddress())
      ->transform(endingInSlash());
  app.add_option("--embed", options.embed,
                 "the embedded video player's base address, to which a video's id is\n"
                 "appended (default: the build's)")
      ->type_name("URL")
      ->check(rt::sdl::webAddress())
      ->transform(endingInSlash());
  app.add_option("--script", options.script,
                 "run with no window and real time, one command a line from FILE\n"
                 "(- for standard input), one JSON line per query; exit status 0, or 2\n"
                 "with a message at the first command that fails")
      ->type_name("FILE")
      ->check(nonEmpty());
}

}  // namespace

// A variable set to an empty text counts as unset: with xdgDataHome "" and home "/u" the result is
// "/u/.local/share/tonvika".
std::string defaultDataDir(const char* xdgDataHome, const char* home) {
  if (xdgDataHome && *xdgDataHome) return std::string(xdgDataHome) + "/tonvika";
  if (home && *home) return std::string(home) + "/.local/share/tonvika";
  return "tonvika-data";
}

std::optional<std::string> readProgramOptions(const std::vector<std::string>& args,
                                              ProgramOptions& options) {
  CLI::App app;
  defineOptions(app, options);
  // Parsing writes through the references into options. help is passed separately because the help
  // flag is bound to no field in defineOptions.
  return rt::sdl::readCommandLine(app, args, options.help);
}

std::string usage() {
  CLI::App app;
  ProgramOptions shownOnly;  // the help only describes the options
  defineOptions(app, shownOnly);
  return app.help();
}

std::string versionText() { return std::string("tonvika ") + settings::version + "\n"; }

}  // namespace tonvika
