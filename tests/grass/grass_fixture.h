// Small GRASS data bases made inside a test's temporary directory, and a
// capture of the messages the library prints.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vkbase/messages.h"

namespace grasstest {

namespace fs = std::filesystem;

// Gives tests a throwaway location on disk and a record of the messages printed while they run.
// Recording lasts as long as the capture object lives, so it has to be declared before the call
// whose messages matter. The location creates its mapset on construction, after which tests place
// files in it by mapset, element and name. The header text made here can be stored directly as
// such a file.
struct Capture {
  std::vector<std::string> lines;
  Capture() {
    mes_set_sink([this](int, const std::string& line) { lines.push_back(line); });
  }
  // Clears the sink instead of restoring an earlier one, so captures must not be nested: the end
  // of the inner one would also stop the outer.
  ~Capture() { mes_set_sink(nullptr); }
  // The sink holds the address of this object, which a copy would not share.
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  // Searches line by line, so a text that runs across two messages is not found.
  bool has(const std::string& s) const {
    for (const auto& l : lines)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
  std::string all() const {
    std::string s;
    for (const auto& l : lines) s += l + "|";
    return s;
  }
};

// A location directory <tmp>/loc with one mapset and its element folders.
struct Location {
  testsupport::TempDir tmp{"grass"};
  // Built from tmp, which must therefore stay declared before it.
  fs::path dir = tmp / "loc";
  explicit Location(const std::string& mapset = "m1") { add_mapset(mapset); }
  void add_mapset(const std::string& mapset) const {
    for (const char* e : {"cellhd", "cell", "colr", "cats", "cell_misc"}) fs::create_directories(dir / mapset / e);
  }
  fs::path file(const std::string& mapset, const std::string& element, const std::string& name) const {
    return dir / mapset / element / name;
  }
  void put(const std::string& mapset, const std::string& element, const std::string& name,
           const std::string& content) const {
    // Creates missing folders on the way, so an element such as colr2/m1 or a name such as a/range
    // works.
    fs::create_directories(file(mapset, element, name).parent_path());
    testsupport::write_file(file(mapset, element, name), content);
  }
  std::string cell_path(const std::string& mapset, const std::string& name) const {
    return (dir / mapset / "cell" / name).string();
  }
};

inline std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

// A projected cell header of rows x cols unit cells.
inline std::string header(int rows, int cols, int format, int compressed, bool with_compressed = true) {
  std::string h = "proj: 1\nzone: 12\nnorth: " + std::to_string(rows) + "\nsouth: 0\neast: " + std::to_string(cols) +
                  "\nwest: 0\nrows: " + std::to_string(rows) + "\ncols: " + std::to_string(cols) +
                  "\nformat: " + std::to_string(format) + "\n";
  // Leaving the line out produces a header whose compression reads back as -1.
  if (with_compressed) h += "compressed: " + std::to_string(compressed) + "\n";
  return h;
}

}  // namespace grasstest
