/*
 * Finds the running program's prefix and looks for data under it, giving the fallback when the
 * program is unknown or the path is missing.
 */
#include "runtime/libs/installed_data.h"

#include <filesystem>
#include <system_error>

namespace rt::libs {
namespace fs = std::filesystem;

std::string runningProgram() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

namespace {

// Drops the file name, then its folder: "/usr/bin/tool" gives "/usr".
fs::path prefixOf(const std::string& program) {
  return fs::path(program).parent_path().parent_path();
}

}  // namespace

std::string dataBesideProgram(const std::string& program, const std::string& name,
                              const std::string& fallback) {
  if (program.empty()) return fallback;
  fs::path data = prefixOf(program) / "share" / name;
  std::error_code ec;
  // With ec, a path that cannot be examined counts as missing instead of throwing.
  return fs::is_directory(data, ec) ? data.lexically_normal().string() : fallback;
}

std::string fileBesideProgram(const std::string& program, const std::string& relative,
                              const std::string& fallback) {
  if (program.empty()) return fallback;
  fs::path file = prefixOf(program) / relative;
  std::error_code ec;
  return fs::is_regular_file(file, ec) ? file.lexically_normal().string() : fallback;
}

}  // namespace rt::libs
