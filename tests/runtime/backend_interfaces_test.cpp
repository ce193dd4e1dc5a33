// docs/android.md against the portable runtime's headers: its table names every abstract class
// of those headers, each with its header, and names no class that is not there.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {
namespace fs = std::filesystem;

const fs::path kSource = fs::path(TONVIKA_TEST_FIXTURES).parent_path().parent_path();
// The backends and their libraries; every other folder of runtime/ is the portable runtime.
const std::set<std::string> kBackendFolders = {"libs", "sdl", "webkit", "headless"};

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The name a line opens a class or struct body for ("class Http {"), or nothing.
std::string classOpenedBy(const std::string& line) {
  std::istringstream words(line);
  std::string keyword, name;
  words >> keyword >> name;
  if (keyword != "class" && keyword != "struct") return "";
  std::size_t brace = line.find('{');
  if (brace == std::string::npos || line.find(';') < brace) return "";
  name = name.substr(
      0, name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"));
  return name;
}

// Whether a line ends a pure virtual declaration: ") = 0;", ") const = 0;", ...
bool endsPureVirtual(std::string line) {
  std::size_t pure = line.find("= 0;");
  if (pure == std::string::npos) return false;
  line.resize(pure);
  for (const char* word : {" ", "noexcept", " ", "const", " "}) {
    std::size_t size = std::string(word).size();
    while (line.size() >= size && line.compare(line.size() - size, size, word) == 0)
      line.resize(line.size() - size);
  }
  return !line.empty() && line.back() == ')';
}

// The classes of a header that have a pure virtual member function of their own, nested ones
// named after their enclosing class ("HttpRequest::Control").
std::vector<std::string> abstractClasses(const std::string& header) {
  struct Open {
    std::string name;
    int depth;  // braces open outside the class
    bool abstract;
  };
  std::vector<Open> open;
  std::vector<std::string> found;
  std::istringstream lines(header);
  std::string line;
  int depth = 0;
  while (std::getline(lines, line)) {
    std::string name = classOpenedBy(line);
    if (!name.empty())
      open.push_back({(open.empty() ? "" : open.back().name + "::") + name, depth, false});
    if (!open.empty() && endsPureVirtual(line)) open.back().abstract = true;
    depth += static_cast<int>(std::count(line.begin(), line.end(), '{')) -
             static_cast<int>(std::count(line.begin(), line.end(), '}'));
    while (!open.empty() && depth <= open.back().depth) {
      if (open.back().abstract) found.push_back(open.back().name);
      open.pop_back();
    }
  }
  return found;
}

using Interface = std::pair<std::string, std::string>;  // rt::Name, header path from the root

std::set<Interface> interfacesInHeaders() {
  std::set<Interface> found;
  const fs::path runtime = kSource / "runtime";
  for (auto it = fs::recursive_directory_iterator(runtime); it != fs::end(it); ++it) {
    if (it->is_directory() && it.depth() == 0 &&
        kBackendFolders.count(it->path().filename().string())) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->path().extension() != ".h") continue;
    for (const std::string& name : abstractClasses(read(it->path())))
      found.insert({"rt::" + name, fs::relative(it->path(), kSource).string()});
  }
  return found;
}

struct Row {
  Interface interface;
  bool beingAdded = false;
};

// The table's rows: "| `rt::Name` | `runtime/x/y.h` | ..." or, for a header on its way,
// "| `rt::Name` | `runtime/x/y.h` (*being added*) | ...".
std::vector<Row> rowsOfThePlan() {
  std::vector<Row> rows;
  std::istringstream doc(read(kSource / "docs" / "android.md"));
  std::string line;
  const std::string start = "| `rt::";
  while (std::getline(doc, line)) {
    if (line.compare(0, start.size(), start) != 0) continue;
    std::size_t nameEnd = line.find('`', 3);
    std::size_t headerStart = line.find("| `", nameEnd);
    std::size_t headerEnd = line.find('`', headerStart + 3);
    std::size_t cellEnd = line.find(" |", headerEnd);
    if (nameEnd == std::string::npos || headerEnd == std::string::npos ||
        cellEnd == std::string::npos)
      continue;
    rows.push_back(
        {{line.substr(3, nameEnd - 3), line.substr(headerStart + 3, headerEnd - headerStart - 3)},
         line.substr(headerEnd + 1, cellEnd - headerEnd - 1) == " (*being added*)"});
  }
  return rows;
}

TEST(BackendInterfaces, TheScanFindsEachClassWithPureVirtualsOfItsOwn) {
  const std::string header =
      "class Mixer;\n"
      "class Sink {\n public:\n  virtual void take(int frames) = 0;\n};\n"
      "struct Plain {\n  int x = 0;\n  virtual void f() {}\n};\n"
      "class Query final : public Base {\n  class Inner {\n    virtual int v() const = 0;\n  };\n"
      "  bool done() const override { return true; }\n};\n"
      "class Probe {\n  virtual bool ready() const noexcept = 0;\n};\n";
  EXPECT_EQ(abstractClasses(header), (std::vector<std::string>{"Sink", "Query::Inner", "Probe"}));
}

TEST(BackendInterfaces, EveryInterfaceOfTheHeadersIsInThePortPlan) {
  const std::set<Interface> inHeaders = interfacesInHeaders();
  ASSERT_TRUE(inHeaders.count({"rt::Http", "runtime/http/http.h"}));
  std::set<Interface> inPlan;
  for (const Row& row : rowsOfThePlan()) inPlan.insert(row.interface);
  for (const Interface& interface : inHeaders) {
    EXPECT_TRUE(inPlan.count(interface))
        << interface.first << " (" << interface.second << ") has no row in docs/android.md";
  }
}

TEST(BackendInterfaces, EveryRowOfThePortPlanNamesAnInterfaceOfItsHeader) {
  const std::set<Interface> inHeaders = interfacesInHeaders();
  const std::vector<Row> rows = rowsOfThePlan();
  ASSERT_GE(rows.size(), inHeaders.size());
  for (const Row& row : rows) {
    const auto& [name, header] = row.interface;
    if (fs::exists(kSource / header)) {
      EXPECT_TRUE(inHeaders.count(row.interface)) << "docs/android.md names " << name << " in "
                                                  << header << ", which declares no such interface";
    } else {
      EXPECT_TRUE(row.beingAdded)
          << "docs/android.md names " << header
          << ", which does not exist; a row for a header on its way is marked (*being added*)";
    }
  }
}

}  // namespace
