// Census fixtures of any size: a line and polygon coverage of many arcs as
// rundle reads it, and polygon location and area boundary record files as
// tollan reads them (the benchmarks' and the stop tests' inputs).
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace censustest {

// The line and polygon coverage of `arcs` arcs in the fixture text form.
inline std::string line_coverage_text(long arcs) {
  std::string t = "COVERAGE DOUBLE\n";
  char line[256];
  for (long i = 0; i < arcs; ++i) {
    std::snprintf(line, sizeof line, "ARC %ld 0 0 0 0\n", i + 1);
    t += line;
    const double x = -86.5 + (i % 1000) * 0.001, y = 32.25 + (i / 1000) * 0.001;
    for (long k = 0; k < 2 + i % 5; ++k) {
      std::snprintf(line, sizeof line, "%.7f %.7f\n", x + k * 0.0001, y + k * 0.0001);
      t += line;
    }
    t += "END\n";
  }
  // A polygon a cell around each arc, its arc list that one arc, after the
  // universe polygon.
  t += "PAL -86.5 32.25 -85.5 33.25\nEND\n";
  for (long i = 0; i < arcs; ++i) {
    const double x = -86.5 + (i % 1000) * 0.001, y = 32.25 + (i / 1000) * 0.001;
    std::snprintf(line, sizeof line, "PAL %.7f %.7f %.7f %.7f\n%ld 0 0\nEND\n", x, y, x + 0.001, y + 0.001, i + 1);
    t += line;
  }
  t += 
      "TABLE .ACODE\n"
      "ITEM LINES-ID 4 5 5 0 1\n"
      "ITEM RT 1 1 2 0 5\n"
      "ITEM VERSION 4 4 2 0 6\n"
      "ITEM TLID 10 10 2 0 10\n"
      "ITEM SIDE1 1 1 2 0 20\n"
      "ITEM SOURCE 1 1 2 0 21\n"
      "ITEM FEDIRP 2 2 2 0 22\n"
      "ITEM FENAME 30 30 2 0 24\n"
      "ITEM FETYPE 4 4 2 0 54\n"
      "ITEM FEDIRS 2 2 2 0 58\n"
      "ITEM CFCC 3 3 2 0 60\n"
      "ITEM FRADDL 11 11 2 0 63\n"
      "ITEM TOADDL 11 11 2 0 74\n"
      "ITEM FRADDR 11 11 2 0 85\n"
      "ITEM TOADDR 11 11 2 0 96\n"
      "ITEM FRIADDL 1 1 2 0 107\n"
      "ITEM TOIADDL 1 1 2 0 108\n"
      "ITEM FRIADDR 1 1 2 0 109\n"
      "ITEM TOIADDR 1 1 2 0 110\n"
      "ITEM ZIPL 5 5 2 0 111\n"
      "ITEM ZIPR 5 5 2 0 116\n"
      "ITEM FAIRL 5 5 2 0 121\n"
      "ITEM FAIRR 5 5 2 0 126\n"
      "ITEM TRUSTL 1 1 2 0 131\n"
      "ITEM TRUSTR 1 1 2 0 132\n"
      "ITEM CENBBSEL 1 1 2 0 133\n"
      "ITEM BBSPPART 1 1 2 0 134\n"
      "ITEM STATEL 2 2 2 0 135\n"
      "ITEM STATER 2 2 2 0 137\n"
      "ITEM COUNTYL 3 3 2 0 139\n"
      "ITEM COUNTYR 3 3 2 0 142\n"
      "ITEM FMCDL 5 5 2 0 145\n"
      "ITEM FMCDR 5 5 2 0 150\n"
      "ITEM FSMCDL 5 5 2 0 155\n"
      "ITEM FSMCDR 5 5 2 0 160\n"
      "ITEM FPLL 5 5 2 0 165\n"
      "ITEM FPLR 5 5 2 0 170\n"
      "ITEM CTBNAL 6 6 2 0 175\n"
      "ITEM CTBNAR 6 6 2 0 181\n"
      "ITEM BLKL 4 4 2 0 187\n"
      "ITEM BLKR 4 4 2 0 191\n"
      "ITEM FRLONG 10 10 2 0 195\n"
      "ITEM FRLAT 9 9 2 0 205\n"
      "ITEM TOLONG 10 10 2 0 214\n"
      "ITEM TOLAT 9 9 2 0 224\n";
  for (long i = 0; i < arcs; ++i) {
    std::snprintf(line, sizeof line, "ROW %ld|1|0005|%10ld||A||Main|St||A41|||||||||36104|36104|||||||01|01|101|101\n",
                  i + 1, i + 1);
    t += line;
  }
  t += 
      "TABLE .TYPE5\n"
      "ITEM RT 1 1 2 0 1\n"
      "ITEM VERSION 4 4 2 0 2\n"
      "ITEM TLID 10 10 2 0 6\n"
      "ITEM RTSQ 3 3 2 0 16\n"
      "ITEM FILE 5 5 2 0 19\n"
      "ITEM FEAT 8 8 2 0 24\n"
      "ITEM FEDIRP 2 2 2 0 32\n"
      "ITEM FENAME 30 30 2 0 34\n"
      "ITEM FETYPE 4 4 2 0 64\n"
      "ITEM FEDIRS 2 2 2 0 68\n";
  for (long i = 0; i < arcs; ++i) {
    std::snprintf(line, sizeof line, "ROW 5|0005|%10ld||01101|||Main|St\n", i + 1);
    t += line;
  }
  return t;
}

// Polygon location and area boundary records, `n` of each.
inline void census_polygons(long n, const std::filesystem::path& p, const std::filesystem::path& i) {
  std::string pt, it;
  char line[128];
  for (long k = 0; k < n; ++k) {
    std::snprintf(line, sizeof line, "P00050110101101%10ld%+10ld%+09ld\n", k + 1, -86310000 + k % 1000 * 1000,
                  32310000 + k / 1000 * 1000);
    pt += line;
    std::snprintf(line, sizeof line, "I0005%10ld01101 01101%10ld01101%10ld\n", k + 1, k + 1, k + 2);
    it += line;
  }
  std::ofstream(p, std::ios::binary) << pt;
  std::ofstream(i, std::ios::binary) << it;
}

}  // namespace censustest
