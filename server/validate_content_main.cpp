// tonvika-validate-content DIR: checks a content folder before it is published.
#include <filesystem>
#include <iostream>
#include <string>

#include "server/content_check.h"

int main(int argc, char** argv) {
  const std::string usage =
      "Usage: tonvika-validate-content DIR\n"
      "\n"
      "Checks the content folder DIR (dados/ with the JSON lists, mobile/ with the pictures and\n"
      "audios) as the app reads it: every list well-formed and of its shape, within the app's\n"
      "caps, every named picture and MP3 present and decodable. Prints each problem on a line;\n"
      "exits with 0 when there is none, 1 when there is one, 2 on a bad command line.\n";
  // Help counts only as the sole argument: "--help DIR" makes argc 3 and ends below with 2. Being
  // tested before the folder, a folder named "-h" has to be given as "./-h".
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::cout << usage;
    return 0;
  }
  std::error_code ec;
  // The count is tested first, because argv[1] is null when no argument is given. With ec, a path
  // that cannot be examined yields false instead of an exception, so it exits with 2 like a plain
  // file.
  if (argc != 2 || !std::filesystem::is_directory(argv[1], ec)) {
    std::cerr << (argc == 2 ? "tonvika-validate-content: no folder " + std::string(argv[1]) + "\n"
                            : usage);
    return 2;
  }
  tonvika::server::ContentReport report = tonvika::server::checkContent(argv[1]);
  for (const std::string& line : report.problems) std::cout << line << '\n';
  std::cout << argv[1] << ": " << report.lists << " lists, " << report.pictures << " pictures, "
            << report.audios << " audios; "
            << (report.problems.empty() ? "no problem"
                                        : std::to_string(report.problems.size()) + " problems")
            << '\n';
  // Only problems decide the status; the counts printed above do not affect it.
  return report.problems.empty() ? 0 : 1;
}
