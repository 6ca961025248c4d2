// One plotdrive run in a scratch directory, for the plot drivers' tests:
// the script, the options and the output (a file, or standard output for
// "-").
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

// The lines of a text.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

struct PlotDrive {
  testsupport::TempDir dir;
  testsupport::RunResult result;
  std::string doc;
  std::string default_out;

  PlotDrive(const std::string& tag, std::string out) : dir(tag), default_out(std::move(out)) {}

  PlotDrive& run(int code, const std::string& script, const std::string& options = "", std::string out = "") {
    namespace ts = testsupport;
    if (out.empty()) out = default_out;
    ts::write_file(dir / "s.txt", script);
    std::vector<std::string> argv = {ts::bin("plotdrive").string(), std::to_string(code), out, "s.txt"};
    if (!options.empty()) {
      ts::write_file(dir / "o.txt", options);
      argv.push_back("o.txt");
    }
    result = ts::run(argv, dir.path());
    doc = out == "-" ? result.out
                     : (ts::fs::exists(dir / out) ? ts::read_file(dir / out) : std::string());
    return *this;
  }
};
