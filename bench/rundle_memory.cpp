// Peak memory of rundle, layerscript and tollan at 10 000, 100 000 and
// 1 000 000 records by default: rundle (qor rundle), layerscript scans and
// box searches of a line and a polygon layer on generated coverages of that
// many arcs (each arc 2 to 6 points, its ACODE row, one TYPE5 row and a
// polygon around it), rundle of a polygon coverage of that many label
// points (XCODE and TYPEI rows) beside a line coverage of ten arcs,
// layerscript scans and box searches of a shape file of that many squares,
// tollan on generated polygon location (P) and area boundary (I) files of
// that many records. Prints seconds, the peak of the whole run and
// the growth of the peak from one size to the next, with the machine's load;
// with --also QOR another build's qor (and the layerscript beside it) runs
// beside, its files compared.
//   rundle_memory [--arcs N]... [--also QOR]
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "census/census_fixtures.h"
#include "commands.h"
#include "shape_squares.h"
#include "vkfeat/fixtures.h"

namespace fs = std::filesystem;

namespace {

// A polygon coverage of `n` label points with their XCODE and TYPEI rows.
std::string polygon_coverage(long n) {
  std::string t = "COVERAGE DOUBLE\n";
  char line[160];
  for (long i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "LAB %ld 0 %.6f %.6f\n", i + 1, -86.5 + (i % 1000) * 0.001,
                  32.25 + (i / 1000) * 0.001);
    t += line;
  }
  t += "TABLE .XCODE\nITEM POLYGONS-ID 4 5 5 0 1\nITEM RT 1 1 2 0 5\nITEM VERSION 4 4 2 0 6\n"
       "ITEM STATE 2 2 2 0 10\nITEM COUNTY 3 3 2 0 12\nITEM CENID 5 5 2 0 15\nITEM POLYID 10 10 2 0 20\n"
       "ITEM POLYLONG 10 10 2 0 30\nITEM POLYLAT 9 9 2 0 40\n";
  for (long i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "ROW %ld|P|0005|01|101|01101|%10ld\n", i + 1, i + 1001);
    t += line;
  }
  t += "TABLE .TYPEI\nITEM RT 1 1 2 0 1\nITEM VERSION 4 4 2 0 2\nITEM TLID 10 10 2 0 6\nITEM FILE 5 5 2 0 16\n"
       "ITEM RTLINK 1 1 2 0 21\nITEM CENIDL 5 5 2 0 22\nITEM POLYIDL 10 10 2 0 27\nITEM CENIDR 5 5 2 0 37\n"
       "ITEM POLYIDR 10 10 2 0 42\nITEM RS-I4 1 1 2 0 52\n";
  for (long i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "ROW I|0005|%10ld|01101||01101|%10ld|01101|%10ld\n", i + 1, i + 1001, i + 1002);
    t += line;
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  std::string also;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--arcs") == 0 && i + 1 < argc) sizes.push_back(std::atol(argv[++i]));
    else if (std::strcmp(argv[i], "--also") == 0 && i + 1 < argc) also = argv[++i];
    else {
      std::fprintf(stderr, "usage: rundle_memory [--arcs N]... [--also QOR]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path dir = fs::temp_directory_path() / ("rundle_memory." + std::to_string(getpid()));
  fs::create_directories(dir);
  std::printf("load %s\n", bench::load().c_str());
  int rc = 0;
  // One size of one program: its run and, with --also, the other build's
  // and whether they made the same files; false when either failed.
  auto report = [&](const char* what, long n, double& last, double& last_also, auto run, auto same) {
    bool ok = true;
    const bench::Run ours = run((bin / "qor").string(), 'a');
    std::printf("%8ld %s %7.3f s  peak %7.1f MB", n, what, ours.seconds, ours.peak_mb);
    if (last > 0) std::printf(" (x%.2f)", ours.peak_mb / last);
    last = ours.peak_mb;
    if (ours.seconds < 0) ok = false;
    if (!also.empty()) {
      const bench::Run other = run(also, 'b');
      std::printf("  | %s %7.3f s  peak %7.1f MB", also.c_str(), other.seconds, other.peak_mb);
      if (last_also > 0) std::printf(" (x%.2f)", other.peak_mb / last_also);
      last_also = other.peak_mb;
      const bool equal = same();
      std::printf("  files %s", equal ? "the same" : "DIFFERENT");
      ok = ok && equal;
    }
    std::printf("\n");
    return ok;
  };
  double last = 0, last_also = 0, scan_last[2] = {}, scan_also[2] = {}, box_last[2] = {}, box_also[2] = {};
  // layerscript beside the qor run: a scan of the line layer, and a box
  // search of the same small window at every size.
  const std::string scripts[4] = {"define L 4 lines LINE\nscan L\n",
                                  "define L 4 lines LINE\nsearch L 10 0 box -86.4 32.26 -86.3 32.3\nscan L\n",
                                  "define P 4 lines POLYGON\nscan P\n",
                                  "define P 4 lines POLYGON\nsearch P 10 0 box -86.4 32.26 -86.3 32.3\nscan P\n"};
  for (int k = 0; k < 4; ++k) std::ofstream(dir / ("script" + std::to_string(k)), std::ios::binary) << scripts[k];
  auto layerscript = [&](int k) {
    return [&, k](const std::string& qor, char side) {
      return bench::measure(
          {"sh", "-c",
           "cd " + dir.string() + " && exec " + (fs::path(qor).parent_path() / "layerscript").string() + " script" +
               std::to_string(k) + " >out" + side});
    };
  };
  auto same_lists = [&] { return bench::run("cmp " + (dir / "outa").string() + " " + (dir / "outb").string()); };
  // qor rundle of the coverages named, and whether both builds wrote the
  // same census files of the types given.
  auto rundle_of = [&](const std::string& coverages) {
    return [&, coverages](const std::string& qor, char side) {
      return bench::measure(
          {"sh", "-c", "cd " + dir.string() + " && exec " + qor + " rundle rundle " + side + " " + coverages});
    };
  };
  auto same_files = [&](std::vector<std::string> types) {
    return [&, types] {
      for (const std::string& t : types)
        if (!bench::run("cmp " + (dir / "a").string() + t + " " + (dir / "b").string() + t)) return false;
      return true;
    };
  };
  for (long n : sizes) {
    fs::remove_all(dir / "lines");
    std::string err;
    if (feat_load_text(censustest::line_coverage_text(n), (dir / "lines").string(), err) != 0) {
      std::fprintf(stderr, "rundle_memory: %s\n", err.c_str());
      rc = 1;
      break;
    }
    if (!report("arcs  rundle", n, last, last_also, rundle_of("lines"), same_files({"1", "2", "4", "5"}))) rc = 1;
    for (int k = 0; k < 2; ++k) {
      const std::string layer = k == 0 ? "arcs  layerscript lines" : "arcs  layerscript polygons";
      if (!report((layer + " scan").c_str(), n, scan_last[k], scan_also[k], layerscript(2 * k), same_lists)) rc = 1;
      if (!report((layer + " box search").c_str(), n, box_last[k], box_also[k], layerscript(2 * k + 1), same_lists))
        rc = 1;
    }
  }
  // rundle of polygon coverages; layerscript over shape files of squares.
  last = last_also = 0;
  double shp_last[2] = {}, shp_also[2] = {};
  std::ofstream(dir / "script4", std::ios::binary) << "define S 2 squares.shp POLYGON\nscan S\n";
  std::ofstream(dir / "script5", std::ios::binary)
      << "define S 2 squares.shp POLYGON\nsearch S 10 0 box 100 100 300 200\nscan S\n";
  for (long n : sizes) {
    std::string err;
    fs::remove_all(dir / "lines");
    fs::remove_all(dir / "polygons");
    if (feat_load_text(censustest::line_coverage_text(10), (dir / "lines").string(), err) != 0 ||
        feat_load_text(polygon_coverage(n), (dir / "polygons").string(), err) != 0) {
      std::fprintf(stderr, "rundle_memory: %s\n", err.c_str());
      rc = 1;
      break;
    }
    if (!report("polys rundle", n, last, last_also, rundle_of("lines polygons"),
                same_files({"1", "2", "4", "5", "p", "i"})))
      rc = 1;
  }
  for (long n : sizes) {
    for (const char* ext : {".shp", ".shx", ".dbf"}) fs::remove(dir / (std::string("squares") + ext));
    if (!bench::square_shapes((dir / "squares.shp").string(), n)) {
      std::fprintf(stderr, "rundle_memory: cannot write the shape file\n");
      rc = 1;
      break;
    }
    if (!report("squares layerscript scan", n, shp_last[0], shp_also[0], layerscript(4), same_lists)) rc = 1;
    if (!report("squares layerscript box search", n, shp_last[1], shp_also[1], layerscript(5), same_lists)) rc = 1;
  }
  last = last_also = 0;
  for (long n : sizes) {
    censustest::census_polygons(n, dir / "p.txt", dir / "i.txt");
    // Table names follow the coverage's: each build makes "pc" in its own
    // directory.
    auto run = [&](const std::string& qor, char side) {
      const fs::path sub = dir / (std::string("p") + side);
      fs::remove_all(sub);
      fs::create_directories(sub);
      return bench::measure({"sh", "-c", "cd " + sub.string() + " && exec " + qor +
                                             " tollan tollan pc ../p.txt ../i.txt '' '' '' '' '' '' '' ''"});
    };
    auto same = [&] { return bench::run("diff -r " + (dir / "pa" / "pc").string() + " " + (dir / "pb" / "pc").string()); };
    if (!report("polys tollan", n, last, last_also, run, same)) rc = 1;
  }
  std::printf("load %s\n", bench::load().c_str());
  fs::remove_all(dir);
  return rc;
}
