// featfix: build coverages and attribute tables from their plain-text form,
// and print any coverage or table directory in that form.
//   featfix load TEXTFILE TARGET
//   featfix dump TARGET
//   featfix bin COVER CLASS    write the bin index of class 1, 2 or 3 and
//                              print the name of the file written
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "featfix/bin_writer.h"
#include "vkfeat/fixtures.h"

namespace {

const char kUsage[] =
    "usage: featfix load TEXTFILE TARGET\n"
    "       featfix dump TARGET\n"
    "       featfix bin COVER CLASS\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "load") == 0) {
    std::string error;
    if (feat_load_file(argv[2], argv[3], error) != 0) {
      std::fprintf(stderr, "featfix: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) {
    int status = 0;
    std::string text = feat_dump(argv[2], status);
    if (status != 0) {
      std::fprintf(stderr, "featfix: %s is neither a coverage nor a table directory\n", argv[2]);
      return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "bin") == 0) {
    std::string error, written;
    char* end = nullptr;
    long cls = std::strtol(argv[3], &end, 10);
    if (*end != '\0' || write_bin_index(argv[2], static_cast<int>(cls), error, written) != 0) {
      std::fprintf(stderr, "featfix: %s\n", error.empty() ? "bad class" : error.c_str());
      return 1;
    }
    std::printf("%s\n", written.c_str());
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
