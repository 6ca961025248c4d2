/*
 * Prints a driver's usage text and ends the process, the exit status telling a help request from a
 * bad command line.
 */
#include "support/tool_usage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tool_usage {

void help(int argc, char** argv, const char* usage) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    // A flush that fails, as on a full disk, gives status 1.
    std::exit(std::fflush(stdout) == 0 ? 0 : 1);
  }
}

void bad_line(const char* tool, const std::string& problem, const char* usage) {
  if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", tool, problem.c_str());
  std::fputs(usage, stderr);
  std::exit(2);
}

}  // namespace tool_usage
