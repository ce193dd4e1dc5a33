/*
 * Turns the argument strings into Options with CLI11 and prints the help from the same
 * definitions, so the two cannot drift apart. defineOptions ties callbacks to an Options object
 * that has to outlive the parse, because the callbacks write through the references they keep.
 * parseOptions lets them fill a copy of the defaults and turns what they throw into one error
 * text, so a refused command line hands back no half-filled Options. usage builds the same
 * definitions and parses nothing.
 */
#include "server/command_line.h"

#include <exception>

#include <CLI/CLI.hpp>

namespace tonvika::server {
namespace {

// A whole decimal number from low to high with nothing after it.
long wholeNumber(const std::string& text, long low, long high) {
  try {
    std::size_t used = 0;
    // stol stops at the first character that does not belong to the number, so "80x" leaves used
    // at 2 against a size of 3 and is refused. Text without a number and values beyond long make
    // it throw, which ends in the same message as a value out of range.
    long value = std::stol(text, &used);
    if (used == text.size() && value >= low && value <= high) return value;
  } catch (const std::exception&) {
  }
  throw CLI::ValidationError("wants a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high) + ", not \"" + text + "\"");
}

// Every value is read as it comes, so a repeated option keeps its last good one and a bad one
// anywhere is refused.
template <typename Number>
CLI::Option* addNumber(CLI::App& app, const std::string& name, Number& target, long low, long high,
                       const std::string& help) {
  return app.add_option(name, help)->each([&target, low, high](const std::string& value) {
    // The range is checked before the cast, so low and high have to fit Number or the stored value
    // would be cut.
    target = static_cast<Number>(wholeNumber(value, low, high));
  });
}

// "[MODE:]TEXT"; without a known mode the whole value is the text and the answer a 503.
FailRule failRule(const std::string& value) {
  for (FailMode mode :
       {FailMode::Unavailable, FailMode::Drop, FailMode::Stall, FailMode::Endless}) {
    // The colon belongs to the prefix: "drop:videos" gives Drop with "videos", while a bare "drop"
    // is a text to look for, answered with a 503.
    std::string prefix = std::string(failName(mode)) + ":";
    if (value.rfind(prefix, 0) == 0) return FailRule{mode, value.substr(prefix.size())};
  }
  return FailRule{FailMode::Unavailable, value};
}

void defineOptions(CLI::App& app, Options& options, const Options& defaults) {
  app.name("tonvika-server");
  app.description("The demo content server, on 127.0.0.1, for running and testing the app.\n");
  app.set_help_flag("-h,--help", "this text");
  // Options copy these defaults when they are added, so this has to come before the first of them.
  // With it, --root a --root b ends as b instead of an error.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.get_formatter()->column_width(24);
  addNumber(app, "--port", options.port, 0, 65535,
            "port on 127.0.0.1 (default " + std::to_string(defaults.port) +
                "; 0: any free port,\nprinted on the first line)")
      ->type_name("N");
  app.add_option("--root", options.root)
      ->description("content folder, lists in DIR/dados (default " + defaults.root + ")")
      ->type_name("DIR");
  addNumber(app, "--delay-ms", options.delayMs, 0, 600000, "wait MS before every answer")
      ->type_name("MS");
  addNumber(app, "--rate", options.rate, 0, 1L << 40, "send file bodies at BYTES per second")
      ->type_name("BYTES");
  app.add_option("--version", options.version)
      ->description("the version the update request answers (default " + defaults.version + ")")
      ->type_name("V");
  app.add_option("--fail",
                 "fail requests whose path contains TEXT; MODE is 503 (default),\n"
                 "drop (half the body, then the connection closes), stall\n"
                 "(half the body, then silence) or endless (a body without end);\n"
                 "may be given more than once")
      ->type_name("[MODE:]TEXT")
      ->each([&options](const std::string& value) {
        FailRule rule = failRule(value);
        // "drop:" leaves an empty pattern, which would match whatever path is asked for.
        if (rule.pattern.empty())
          throw CLI::ValidationError("wants a TEXT to look for, not \"" + value + "\"");
        // Appended for each value, so repeated rules pile up in the order given; the server takes
        // the first one that matches.
        options.failRules.push_back(rule);
      });
  app.add_option("--hold",
                 "hold answers whose path contains TEXT until GET /control/release;\n"
                 "may be given more than once")
      ->type_name("TEXT")
      ->each([&options](const std::string& value) {
        if (value.empty()) throw CLI::ValidationError("wants a TEXT to look for");
        options.holdPatterns.push_back(value);
      });
  app.add_option("--lead-form",
                 "the marketing form drops its connections (up, the default: it answers)")
      ->type_name("down")
      ->each([&options](const std::string& value) {
        if (value != "down" && value != "up")
          throw CLI::ValidationError("wants down or up, not \"" + value + "\"");
        options.leadFormDown = value == "down";
      });
  addNumber(app, "--header-limit-ms", options.headerLimitMs, 1, 600000,
            "time a request's line and headers may take (default " +
                std::to_string(defaults.headerLimitMs) + ")")
      ->type_name("MS");
  addNumber(app, "--body-limit-ms", options.bodyLimitMs, 1, 600000,
            "time a request's body may take after its headers (default " +
                std::to_string(defaults.bodyLimitMs) + ")")
      ->type_name("MS");
  addNumber(app, "--parent", options.parent, 1, 1L << 30,
            "exit when PID, the process that started the server, ends")
      ->type_name("PID");
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error,
                                    bool& help, const Options& defaults) {
  Options options = defaults;
  CLI::App app;
  defineOptions(app, options, defaults);
  // to name the first unknown argument (CLI11's own message lists them all, last first)
  app.allow_extras();
  help = false;
  try {
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));  // CLI11 takes them last first
  } catch (const CLI::CallForHelp&) {
    // CallForHelp is itself a ParseError, so it has to be caught first or -h would come back as an
    // error.
    help = true;
  } catch (const CLI::ParseError& e) {
    error = e.what();
    return std::nullopt;
  }
  // With extras allowed, parse only collects unknown arguments; they are refused here.
  if (!app.remaining().empty()) {
    error = "unknown option " + app.remaining().front();
    return std::nullopt;
  }
  return options;
}

std::string usage(const Options& defaults) {
  Options shownOnly = defaults;  // the help only describes the options
  CLI::App app;
  defineOptions(app, shownOnly, defaults);
  return app.help();
}

}  // namespace tonvika::server
