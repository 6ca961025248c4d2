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

#include "commands.h"
#include "shape_squares.h"
#include "vkfeat/fixtures.h"

namespace fs = std::filesystem;

namespace {

// The line and polygon coverage of `arcs` arcs in the fixture text form.
std::string coverage(long arcs) {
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

// Polygon location and area boundary records, `n` of each.
void census_polygons(long n, const fs::path& p, const fs::path& i) {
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
    if (feat_load_text(coverage(n), (dir / "lines").string(), err) != 0) {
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
    if (feat_load_text(coverage(10), (dir / "lines").string(), err) != 0 ||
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
    census_polygons(n, dir / "p.txt", dir / "i.txt");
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
