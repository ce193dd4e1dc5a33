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

std::string dataBesideProgram(const std::string& program, const std::string& name,
                              const std::string& fallback) {
  if (program.empty()) return fallback;
  fs::path data = fs::path(program).parent_path().parent_path() / "share" / name;
  std::error_code ec;
  return fs::is_directory(data, ec) ? data.lexically_normal().string() : fallback;
}

}  // namespace rt::libs
