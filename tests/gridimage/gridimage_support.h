// Helpers of the GRIDIMAGE tests: grids and stacks made in a scratch
// directory, the command run through qor, and the outside readers (GDAL,
// netpbm, libtiff tools) asked what a written image holds.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vkgridio/gridtext.h"
#include "vkstakio/stackio.h"

namespace gitest {

// Standard output of a shell command.
inline std::string capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The cells of one band as GDAL reads them, one line per row, top row
// first (GDAL copies the band into a raw file of floats beside it).
inline std::string gdal_cells(const std::string& path, int band = 1) {
  const std::string raw = path + ".cells" + std::to_string(band) + ".bil";
  const std::string hdr = raw.substr(0, raw.size() - 4) + ".hdr";
  capture("gdal_translate -q -b " + std::to_string(band) + " -ot Float32 -of EHdr '" + path + "' '" + raw +
          "' 2>/dev/null");
  std::istringstream h(testsupport::read_file(hdr));
  std::string key;
  long cols = 0;
  while (h >> key) {
    if (key == "NCOLS") h >> cols;
  }
  const std::string bytes = testsupport::read_file(raw);
  std::string out;
  const size_t n = bytes.size() / 4;
  for (size_t i = 0; cols > 0 && i < n; ++i) {
    float v;
    std::memcpy(&v, bytes.data() + 4 * i, 4);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    out += buf;
    out += (static_cast<long>(i % static_cast<size_t>(cols)) == cols - 1) ? "\n" : " ";
  }
  std::remove(raw.c_str());
  std::remove(hdr.c_str());
  std::remove((raw + ".aux.xml").c_str());
  return out;
}

inline std::string gdalinfo(const std::string& path) { return capture("gdalinfo '" + path + "' 2>&1"); }

inline std::vector<double> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> v;
  double d;
  while (in >> d) v.push_back(d);
  return v;
}

class Fixture : public ::testing::Test {
 protected:
  std::string p(const std::string& n) const { return (dir / n).string(); }
  // A grid from rows of values ("*" missing), top row first.
  void make_grid(const std::string& name, const std::string& rows, int cell_type = 1, double xll = 0,
                 double yll = 0, double cellsize = 1) {
    std::ostringstream t;
    t.precision(17);
    t << "celltype " << cell_type << "\nxllcorner " << xll << "\nyllcorner " << yll << "\ncellsize " << cellsize
      << "\n"
      << rows;
    ASSERT_EQ(grid_from_text(p(name), t.str()), 0) << name;
  }
  void make_stack(const std::string& name, const std::vector<std::string>& grids) {
    GridNameList names;
    for (const std::string& g : grids) names.push_back(p(g));
    ASSERT_EQ(StackMake(p(name).c_str(), "INDEX", 1, static_cast<int>(names.size()), 0, names), 0);
  }
  // qor kestrel gridimage GRID COLORMAP OUT TYPE [OPTION], run in the directory.
  testsupport::RunResult gridimage(const std::vector<std::string>& args) {
    std::vector<std::string> a = {"kestrel", "gridimage"};
    a.insert(a.end(), args.begin(), args.end());
    return testsupport::run_qor(a, dir.path());
  }
  testsupport::TempDir dir{"gridimage"};
};

}  // namespace gitest
