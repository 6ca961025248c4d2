// Test driver for pattern files.
//   read_pattern FILE
// Reads the pattern and writes it on standard output as a plain PBM (P1, ink
// 1, the row padding left out). The exit status is the reader's result; on a
// failure nothing is written on standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "drawing/patterns.h"
#include "support/tool_usage.h"

int main(int argc, char** argv) {
  const char* const usage = "usage: read_pattern FILE\n  prints the pattern file as a plain PBM\n";
  tool_usage::help(argc, argv, usage);
  if (argc != 2) tool_usage::bad_line("read_pattern", "", usage);
  static const char* const why[] = {"", "cannot be opened", "is not a pattern file or its header is malformed",
                                    "is wider or taller than 256", "holds bad data",
                                    "has an unsupported depth"};
  std::vector<uint8_t> rows(PATTERN_FILE_MAX_BYTES);
  int height = 0, width = 0, count = 0;
  const int status = read_pattern_file(argv[1], height, width, count, rows);
  if (status != 0) {
    std::fprintf(stderr, "read_pattern: %s %s (%d)\n", argv[1],
                 status > 0 && status <= 5 ? why[status] : "cannot be read", status);
    return status;
  }
  const int row_bytes = height > 0 ? count / height : 0;
  std::string text = "P1\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(row_bytes) + static_cast<size_t>(x / 8);
      const bool ink = at < static_cast<size_t>(count) && ((rows[at] >> (7 - x % 8)) & 1);
      text += ink ? '1' : '0';
      text += x + 1 < width ? ' ' : '\n';
    }
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
