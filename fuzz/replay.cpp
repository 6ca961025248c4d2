// Replays inputs through a fuzz target once each, for builds without the
// fuzzing engine: `fuzz-NAME FILE_OR_DIRECTORY...` exits 0 when every run
// returned.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

// The target's own return value is dropped, so 1 means only that the file could not be opened; a
// crash ends the whole replay.
static int replay(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "Unable to read %s\n", path.c_str());
    return 1;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_DIRECTORY...\n", argv[0]);
    return 2;
  }
  int failed = 0, runs = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path arg(argv[i]);
    std::error_code ec;
    // A path that does not exist is no directory either, so it falls to the else branch, where
    // replay reports it.
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::recursive_directory_iterator(arg, ec))
        if (e.is_regular_file()) files.push_back(e.path());
      // Directory iteration has no specified order; sorting makes successive replays run the same
      // inputs in the same order.
      std::sort(files.begin(), files.end());
      for (const auto& f : files) failed |= replay(f), ++runs;
    } else {
      failed |= replay(arg), ++runs;
    }
  }
  // Files that could not be opened are counted here too.
  std::printf("%d inputs replayed\n", runs);
  return failed;
}
