// cs2cs as an independent oracle for the projection tests: a list of points
// run through it in a scratch directory.
#pragma once
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

// cs2cs with `args` over the points ("x y" a line, full precision); its
// standard output, or nothing when the run fails.
inline std::optional<std::string> cs2cs_output(const std::string& tag, const std::string& args,
                                               const std::vector<std::pair<double, double>>& points,
                                               bool quiet = true) {
  testsupport::TempDir dir(tag);
  std::ostringstream in;
  in.precision(17);
  for (auto& p : points) in << p.first << " " << p.second << "\n";
  testsupport::write_file(dir / "in.txt", in.str());
  std::string cmd = "cs2cs " + args + " < " + (dir / "in.txt").string() + " > " + (dir / "out.txt").string() +
                    (quiet ? " 2>/dev/null" : "");
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  return testsupport::read_file(dir / "out.txt");
}

// The first two numbers of every line of a text, NaN where a line has none.
inline std::vector<std::pair<double, double>> pairs_of(const std::string& text) {
  std::vector<std::pair<double, double>> out;
  std::istringstream r(text);
  std::string line;
  while (std::getline(r, line)) {
    std::istringstream l(line);
    double x = NAN, y = NAN;
    l >> x >> y;
    out.emplace_back(x, y);
  }
  return out;
}
